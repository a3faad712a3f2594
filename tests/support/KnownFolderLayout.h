// Where Windows keeps each known folder in its standard layout, which a
// fresh Wine prefix (where these tests run) has too: pinned here, apart
// from how the code under test asks for the folders (the shell, the
// environment), so that a test holds the code's answer against the
// machine's real folders.
#pragma once

#include <string>
#include <vector>

struct KnownFolderPlace {
  const char* Token;
  std::string Path;
};

// The folder of token (KnownFolderTokens.h): below the system drive, the
// user's ones below the profile folder <drive>\users\<user name>. On
// 32-bit Windows the x86 tokens name the one Program Files. Letter case as
// the layout spells it: compare paths ignoring case.
std::string StandardKnownFolder(const std::string& token);

// Every token this machine has a folder of its own for, in token order:
// on 32-bit Windows the x86 tokens are left out.
std::vector<KnownFolderPlace> StandardKnownFolders();
