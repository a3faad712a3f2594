/*
 * Pairs each package file under a token's folder that IsCopiedOntoMachine accepts with its target
 * below that known folder on this machine. ListKnownFolderCopies resolves each token and walks its
 * files through ListToken, and RestoreKnownFolderFiles only copies that list, so both work from
 * the same pairs. Font files are listed apart, for loading.
 */
#include "KnownFolderFileRestore.h"

#include <windows.h>

#include "FileSystem.h"
#include "KnownFolderTokens.h"
#include "KnownFolders.h"
#include "MbcsText.h"
#include "PackageFiles.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "SystemFileRestore.h"

namespace {

bool IsLoadableFontFile(const std::string& path) {
  // Matched without regard to case, so "ARIAL.TTF" counts.
  for (const char* known : {".ttf", ".ttc", ".otf", ".fon", ".fnt"}) {
    if (mbcs::EndsWithNoCase(path, known)) return true;
  }
  return false;
}

// One token's files.
void ListToken(const std::string& packageRoot, const std::string& packageRelative,
               const std::string& knownFolder, KnownFolderCopies& copies) {
  ForEachPackageFile(packageRoot, knownFolder, [&](const std::string& source, const std::string& target) {
    // Package is the relative folder plus what follows packageRoot in source: root
    // "C:\p\KelpRegSystem32\AppData" and source "C:\p\KelpRegSystem32\AppData\a.ini" give the
    // relative folder followed by "\a.ini".
    copies.Files.push_back({source, target, packageRelative + source.substr(packageRoot.size()), knownFolder});
  });
}

}  // namespace

KnownFolderCopies ListKnownFolderCopies(const std::string& launcherFolder,
                                        const KnownFolderResolver& resolve) {
  KnownFolderCopies copies;
  const bool madeOn64Bit = PackageMadeOn64BitWindows(launcherFolder);
  for (const char* token : KnownFolderTokens()) {
    if (!IsCopiedOntoMachine(token)) continue;
    const std::string packageRelative = package::KnownFolderFilesFolder(token);
    const std::string packageRoot = CombinePath(launcherFolder, packageRelative);
    // A token with no package folder is passed over silently; only a token whose folder the
    // machine lacks goes into Skipped.
    if (!IsDirectory(packageRoot)) continue;
    std::string knownFolder = resolve ? resolve(token) : KnownFolderRestorePath(token, madeOn64Bit);
    mbcs::TrimTrailingBackslashes(knownFolder);
    if (knownFolder.empty()) {
      copies.Skipped.push_back(packageRelative);
      continue;
    }
    ListToken(packageRoot, packageRelative, knownFolder, copies);
  }
  return copies;
}

void RestoreKnownFolderFiles(const std::string& launcherFolder, const KnownFolderResolver& resolve) {
  for (const KnownFolderFileCopy& copy : ListKnownFolderCopies(launcherFolder, resolve).Files) {
    // The copy's result is not looked at: one failed file does not stop the rest.
    CopyPackageFile(copy.Source, copy.Target);
  }
}

std::vector<std::string> ListPackageFonts(const std::string& launcherFolder) {
  std::vector<std::string> fonts;
  const std::string packageRoot = CombinePath(launcherFolder, package::KnownFolderFilesFolder(kFontsToken));
  if (!IsDirectory(packageRoot)) return fonts;
  // The walk's target is packageRoot itself and goes unused; only the source paths are kept.
  ForEachPackageFile(packageRoot, packageRoot, [&](const std::string& source, const std::string&) {
    if (IsLoadableFontFile(source)) fonts.push_back(source);
  });
  return fonts;
}
