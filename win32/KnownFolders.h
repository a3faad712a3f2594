// The known folders outside the system folder where installers put files
// of their own: per-user settings, machine-wide data, shared components and
// further program folders. Each has a token: the package keeps its files
// below a folder of that name, and the launcher puts them back into the
// same known folder of the machine it runs on.
#pragma once

#include <string>
#include <vector>

struct KnownFolder {
  const char* Token;  // AppData, LocalAppData, ProgramData, CommonFiles, ...
  std::string Path;   // on this machine, without trailing backslash
};

// Every token this module knows, in the order KnownFolders lists them:
//   AppData          the user's roaming application data (%APPDATA%)
//   LocalAppData     the user's local application data (%LOCALAPPDATA%)
//   ProgramData      machine-wide application data (%ProgramData%)
//   CommonFiles      Program Files\Common Files of the Windows' own bitness
//   CommonFilesX86   Program Files (x86)\Common Files (64-bit Windows only)
//   ProgramFiles     Program Files of the Windows' own bitness
//   ProgramFilesX86  Program Files (x86) (64-bit Windows only)
const std::vector<const char*>& KnownFolderTokens();

// The known folders of this machine and user, found through the shell's
// known-folder functions (the native Program Files of 64-bit Windows, which
// a 32-bit program cannot ask the shell for, through ProgramW6432 and
// CommonProgramW6432). A folder this machine does not have, or whose path
// the system code page cannot spell, is left out.
std::vector<KnownFolder> KnownFolders();

// The path of token on this machine; empty when it has no such folder.
std::string KnownFolderPath(const std::string& token);
