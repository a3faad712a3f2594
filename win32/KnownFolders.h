// Where each known-folder token (KnownFolderTokens.h) is on the machine
// and for the user this program runs as.
#pragma once

#include <string>
#include <vector>

#include "KnownFolderTokens.h"

struct KnownFolder {
  const char* Token;  // AppData, LocalAppData, ProgramData, CommonFiles, ...
  std::string Path;   // on this machine, without trailing backslash
};

// The known folders of this machine and user, found through the shell's
// known-folder functions (the native Program Files of 64-bit Windows, which
// a 32-bit program cannot ask the shell for, through ProgramW6432 and
// CommonProgramW6432), each folder once: on 32-bit Windows the x86 tokens
// name the same folders as the native ones and are left out. A folder this
// machine does not have is left out. Paths are UTF-8.
std::vector<KnownFolder> KnownFolders();

// The path of token on this machine; empty when it has no such folder.
// On 32-bit Windows the x86 tokens are Program Files and its Common Files,
// as the shell answers: where 32-bit programs look for them.
std::string KnownFolderPath(const std::string& token);

// Where a package's files of token go on this machine: KnownFolderPath,
// except for a package made on 32-bit Windows, whose ProgramFiles and
// CommonFiles were the only Program Files there is: they go to this
// program's own (for the 32-bit launcher on 64-bit Windows, the x86
// folders, where the 32-bit application looks), as that package's
// System32 files go to this program's system folder.
std::string KnownFolderRestorePath(const std::string& token, bool madeOn64BitWindows);
