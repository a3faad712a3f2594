#include "SystemFileRestore.h"

#include <windows.h>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"

namespace {

bool FitsWindowsPath(const std::string& path) { return path.size() < MAX_PATH; }

// systemFolder + the file's path behind packageFolder; empty when either
// path does not fit the narrow functions.
std::string TargetOf(const std::string& packageFolder, const std::string& filePath,
                     const std::string& systemFolder) {
  if (filePath.size() <= packageFolder.size()) return std::string();
  const std::string target = systemFolder + filePath.substr(packageFolder.size());
  if (!FitsWindowsPath(filePath) || !FitsWindowsPath(target)) return std::string();
  return target;
}

// SystemFileTargets with the system folders trimmed, without the ones that
// cannot be walked.
std::vector<SystemFileTarget> UsableTargets(const std::string& launcherFolder) {
  std::vector<SystemFileTarget> usable;
  for (SystemFileTarget& target : SystemFileTargets(launcherFolder)) {
    // Trims by characters: a folder ending in a double-byte character whose
    // trail byte is 0x5C keeps that character.
    mbcs::TrimTrailingBackslashes(target.SystemFolder);
    if (target.SystemFolder.empty() || !FitsWindowsPath(target.PackageFolder)) continue;
    usable.push_back(target);
  }
  return usable;
}

}  // namespace

std::vector<SystemFileTarget> SystemFileTargets(const std::string& launcherFolder) {
  const std::string wow64Package = CombinePath(launcherFolder, package::kWow64SystemFilesFolder);
  const bool madeOn64Bit = PackageMadeOn64BitWindows(launcherFolder);
  std::vector<SystemFileTarget> targets;
  targets.push_back({CombinePath(launcherFolder, package::kSystemFilesFolder),
                     madeOn64Bit ? GetNativeSystemFolder() : GetSystemFolder()});
  const std::string wow64System = GetWow64SystemFolder();
  if (madeOn64Bit && !wow64System.empty()) targets.push_back({wow64Package, wow64System});
  return targets;
}

bool PackageMadeOn64BitWindows(const std::string& launcherFolder) {
  return IsDirectory(CombinePath(launcherFolder, package::kWow64SystemFilesFolder));
}

void RestoreSystemFiles(const std::string& launcherFolder) {
  for (const SystemFileTarget& target : UsableTargets(launcherFolder)) {
    CopyTree(target.SystemFolder, target.PackageFolder, target.PackageFolder);
  }
}

void CopyTree(const std::string& systemFolder, const std::string& packageFolder,
              const std::string& currentFolder) {
  ForEachFileBelow(currentFolder, [&](const std::string& filePath) {
    RestoreFile(packageFolder, filePath, systemFolder);
  });
}

void ForEachPackageFile(const std::string& packageFolder, const std::string& targetFolder,
                        const PackageFileVisit& visit) {
  if (!FitsWindowsPath(packageFolder)) return;
  ForEachFileBelow(packageFolder, [&](const std::string& filePath) {
    const std::string target = TargetOf(packageFolder, filePath, targetFolder);
    if (!target.empty()) visit(filePath, target);
  });
}

void RestoreFile(const std::string& packageFolder, const std::string& filePath,
                 const std::string& systemFolder) {
  const std::string target = TargetOf(packageFolder, filePath, systemFolder);
  if (target.empty()) return;
  CopyPackageFile(filePath, target);
}

unsigned long CopyPackageFile(const std::string& source, const std::string& target) {
  CreateDirectoryChain(target);
  return CopyFileA(source.c_str(), target.c_str(), FALSE) ? ERROR_SUCCESS : GetLastError();
}

std::vector<SystemFileCopy> ListSystemFileCopies(const std::string& launcherFolder) {
  std::vector<SystemFileCopy> copies;
  for (const SystemFileTarget& target : UsableTargets(launcherFolder)) {
    ForEachPackageFile(target.PackageFolder, target.SystemFolder, [&](const std::string& filePath,
                                                                      const std::string& destination) {
      copies.push_back({filePath, destination, target.SystemFolder});
    });
  }
  return copies;
}
