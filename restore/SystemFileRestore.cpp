/*
 * Maps a package's system-file folders onto this machine's system folders and copies them in.
 * SystemFileTargets picks the folder pairs, and UsableTargets drops those with no folder here. The
 * plain launch copies each file at once, while the tracked launch first lists the same walk as
 * SystemFileCopy entries for its plan. In the plain launch, copy errors are not reported.
 */
#include "SystemFileRestore.h"

#include <windows.h>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageFiles.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "WideText.h"

namespace {

// SystemFileTargets with the system folders trimmed, without the ones this
// machine lacks. A package folder too long to walk is left to
// ForEachPackageFile, which walks nothing there.
std::vector<SystemFileTarget> UsableTargets(const std::string& launcherFolder) {
  std::vector<SystemFileTarget> usable;
  for (SystemFileTarget& target : SystemFileTargets(launcherFolder)) {
    // A folder such as "C:\Windows\System32\" loses its trailing backslashes; one that is empty
    // here, before or after trimming, is not on this machine and is skipped.
    mbcs::TrimTrailingBackslashes(target.SystemFolder);
    if (target.SystemFolder.empty()) continue;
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
  // The SysWOW64 pair is added only for a package made on 64-bit Windows and only where a 32-bit
  // system folder exists; otherwise the result holds just the System32 pair.
  if (madeOn64Bit && !wow64System.empty()) targets.push_back({wow64Package, wow64System});
  return targets;
}

void RestoreSystemFiles(const std::string& launcherFolder) {
  for (const SystemFileTarget& target : UsableTargets(launcherFolder)) {
    CopyPackageFolder(target.PackageFolder, target.SystemFolder);
  }
}

void CopyPackageFolder(const std::string& packageFolder, const std::string& targetFolder) {
  ForEachPackageFile(packageFolder, targetFolder,
                     [](const std::string& source, const std::string& target) { CopyPackageFile(source, target); });
}

unsigned long CopyPackageFile(const std::string& source, const std::string& target) {
  // The folders are made first so that a missing subfolder does not fail the copy; FALSE lets the
  // copy overwrite an existing file.
  CreateDirectoryChain(target);
  return CopyFileW(WidePath(source).c_str(), WidePath(target).c_str(), FALSE) ? ERROR_SUCCESS : GetLastError();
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
