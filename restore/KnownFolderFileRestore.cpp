#include "KnownFolderFileRestore.h"

#include <windows.h>

#include <unordered_set>

#include "FileSystem.h"
#include "KnownFolderTokens.h"
#include "KnownFolders.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "SystemFileRestore.h"

namespace {

// The topmost folder between knownFolder and the folder of target (both
// included) that is missing; empty when all of them are there. Anything
// in the way, a file included, counts as there: the copy fails then, and
// nothing is noted that the clean-up could take for the restore's own.
std::string FirstMissingFolder(const std::string& knownFolder, const std::string& target) {
  if (!PathExists(knownFolder)) return knownFolder;
  const std::size_t fileSlash = mbcs::FindLastBackslash(target);
  for (std::size_t slash = mbcs::FindNextBackslash(target, knownFolder.size() + 1);
       slash != std::string::npos && slash <= fileSlash; slash = mbcs::FindNextBackslash(target, slash + 1)) {
    const std::string folder = target.substr(0, slash);
    if (!PathExists(folder)) return folder;
  }
  return std::string();
}

// One token's files, and the folders their copies create.
void ListToken(const std::string& packageRoot, const std::string& packageRelative,
               const std::string& knownFolder, KnownFolderCopies& copies,
               std::unordered_set<std::string>& newFolders) {
  ForEachPackageFile(packageRoot, knownFolder, [&](const std::string& source, const std::string& target) {
    const std::string behind = source.substr(packageRoot.size());
    copies.Files.push_back({source, target, packageRelative + behind});
    const std::string missing = FirstMissingFolder(knownFolder, target);
    if (missing.empty() || !newFolders.insert(mbcs::ToLowerLatin(missing)).second) return;
    copies.NewFolders.push_back({missing, packageRelative + missing.substr(knownFolder.size())});
  });
}

}  // namespace

KnownFolderCopies ListKnownFolderCopies(const std::string& launcherFolder,
                                        const KnownFolderResolver& resolve) {
  KnownFolderCopies copies;
  std::unordered_set<std::string> newFolders;
  const bool madeOn64Bit = PackageMadeOn64BitWindows(launcherFolder);
  for (const char* token : KnownFolderTokens()) {
    const std::string packageRelative = package::KnownFolderFilesFolder(token);
    const std::string packageRoot = CombinePath(launcherFolder, packageRelative);
    if (!IsDirectory(packageRoot)) continue;
    std::string knownFolder = resolve ? resolve(token) : KnownFolderRestorePath(token, madeOn64Bit);
    mbcs::TrimTrailingBackslashes(knownFolder);
    if (knownFolder.empty()) {
      copies.Skipped.push_back(packageRelative);
      continue;
    }
    ListToken(packageRoot, packageRelative, knownFolder, copies, newFolders);
  }
  return copies;
}

unsigned long CopyKnownFolderFile(const KnownFolderFileCopy& copy) {
  CreateDirectoryChain(copy.Target);
  return CopyFileA(copy.Source.c_str(), copy.Target.c_str(), FALSE) ? ERROR_SUCCESS : GetLastError();
}

void RestoreKnownFolderFiles(const std::string& launcherFolder, const KnownFolderResolver& resolve) {
  for (const KnownFolderFileCopy& copy : ListKnownFolderCopies(launcherFolder, resolve).Files) {
    CopyKnownFolderFile(copy);
  }
}
