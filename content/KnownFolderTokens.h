// The tokens of the known folders outside the system folder where
// installers put files of their own: per-user settings, machine-wide data,
// shared components and further program folders. The package keeps each
// folder's captured files below a folder named for its token
// (package/PackageLayout.h), exclusion rules name them as %Token%, and the
// launcher puts the files back into the same known folder of the machine
// it runs on (win32/KnownFolders.h finds them). Portable.
#pragma once

#include <string_view>
#include <vector>

// Every token, in this order (which is also the order of the capture's
// watchers and of QuillanCli show):
//   AppData          the user's roaming application data (%APPDATA%)
//   LocalAppData     the user's local application data (%LOCALAPPDATA%)
//   ProgramData      machine-wide application data (%ProgramData%)
//   CommonFiles      Program Files\Common Files of the Windows' own bitness
//   CommonFilesX86   Program Files (x86)\Common Files (64-bit Windows only)
//   ProgramFiles     Program Files of the Windows' own bitness
//   ProgramFilesX86  Program Files (x86) (64-bit Windows only)
//   Fonts            the Windows Fonts folder
const std::vector<const char*>& KnownFolderTokens();

// The Fonts folder's files are captured like any other token's, but never
// copied onto a machine: a tracked launch loads them from the package for
// the logon session and unloads them afterwards (a font copied into the
// machine's Fonts folder would outlive the launch and be locked by every
// program that uses it).
constexpr char kFontsToken[] = "Fonts";

// False for the tokens whose files stay in the package when a launch
// copies the known folders' files onto the machine (Fonts).
bool IsCopiedOntoMachine(std::string_view token);

// The token of that name, in its own spelling, whatever the Latin letter
// case of name; nullptr when there is none.
const char* FindKnownFolderToken(std::string_view name);
