// The captured files of the known folders, launcher side: each token's
// package folder (KelpRegSystem32\<token>) goes into that known folder of
// the machine the launcher runs on, overwriting what is there. A file whose
// subfolder is missing gets it: an application's folders below AppData or
// ProgramData are the application's own, and the machine has none of them
// yet.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Where a token's files go on this machine; empty when it has no such
// folder. Left empty, the package's own rule: KnownFolderRestorePath, for
// a package made on 64-bit Windows or not, as its system files are. Tests
// map the tokens to folders of their own.
using KnownFolderResolver = std::function<std::string(const std::string& token)>;

struct KnownFolderFileCopy {
  std::string Source;       // full path in the package
  std::string Target;       // full path on the machine
  std::string Package;      // Source relative to the package folder, as the journal keeps it
  std::string KnownFolder;  // the known folder Target lies below (it may be missing, and made)
};

// What copying the known folders' files in would do on this machine.
struct KnownFolderCopies {
  std::vector<KnownFolderFileCopy> Files;
  // The package folders of tokens this machine has no folder for
  // (KelpRegSystem32\ProgramFilesX86 on 32-bit Windows): not copied.
  std::vector<std::string> Skipped;
};

// Every file below the package folder of each token the package has, with
// its place below the token's folder, as ForEachPackageFile walks them (as
// for the system files). The Fonts token's files are never listed: they
// are loaded from the package, not copied (ListPackageFonts).
KnownFolderCopies ListKnownFolderCopies(const std::string& launcherFolder,
                                        const KnownFolderResolver& resolve);

// The plain launch: every file of ListKnownFolderCopies copied in, failures
// passed over file by file.
void RestoreKnownFolderFiles(const std::string& launcherFolder,
                             const KnownFolderResolver& resolve = KnownFolderResolver());

// The font files of the package's Fonts folder (KelpRegSystem32\Fonts and
// below), full paths, in ForEachPackageFile's order: TrueType and OpenType
// (.ttf, .ttc, .otf) and bitmap fonts (.fon, .fnt), each loadable from its
// one file. Any other file there (a Type 1 font's pair) is not a font the
// launch loads.
std::vector<std::string> ListPackageFonts(const std::string& launcherFolder);
