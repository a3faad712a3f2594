#include "SystemFileRestore.h"

#include <windows.h>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "UniqueHandle.h"

namespace {

bool FitsWindowsPath(const std::string& path) { return path.size() < MAX_PATH; }

bool IsDotEntry(const char* name) {
  return std::string(name) == "." || std::string(name) == "..";
}

}  // namespace

std::vector<SystemFileTarget> SystemFileTargets(const std::string& launcherFolder) {
  const std::string wow64Package = CombinePath(launcherFolder, package::kWow64SystemFilesFolder);
  const bool madeOn64Bit = IsDirectory(wow64Package);
  std::vector<SystemFileTarget> targets;
  targets.push_back({CombinePath(launcherFolder, package::kSystemFilesFolder),
                     madeOn64Bit ? GetNativeSystemFolder() : GetSystemFolder()});
  const std::string wow64System = GetWow64SystemFolder();
  if (madeOn64Bit && !wow64System.empty()) targets.push_back({wow64Package, wow64System});
  return targets;
}

void RestoreSystemFiles(const std::string& launcherFolder) {
  for (SystemFileTarget& target : SystemFileTargets(launcherFolder)) {
    // Trims by characters: a folder ending in a double-byte character whose
    // trail byte is 0x5C keeps that character.
    mbcs::TrimTrailingBackslashes(target.SystemFolder);
    if (target.SystemFolder.empty() || !FitsWindowsPath(target.PackageFolder)) continue;
    CopyTree(target.SystemFolder, target.PackageFolder, target.PackageFolder);
  }
}

void CopyTree(const std::string& systemFolder, const std::string& packageFolder,
              const std::string& currentFolder) {
  const std::string pattern = AppendPath(currentFolder, "*.*");
  if (!FitsWindowsPath(pattern)) return;
  WIN32_FIND_DATAA entry{};
  UniqueFind search(FindFirstFileA(pattern.c_str(), &entry));
  if (!search) return;
  do {
    if (IsDotEntry(entry.cFileName)) continue;
    const std::string path = AppendPath(currentFolder, entry.cFileName);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CopyTree(systemFolder, packageFolder, path);
    } else {
      RestoreFile(packageFolder, path, systemFolder);
    }
  } while (FindNextFileA(search.Get(), &entry));
}

void RestoreFile(const std::string& packageFolder, const std::string& filePath,
                 const std::string& systemFolder) {
  if (filePath.size() <= packageFolder.size()) return;
  const std::string destination = systemFolder + filePath.substr(packageFolder.size());
  if (!FitsWindowsPath(filePath) || !FitsWindowsPath(destination)) return;
  CopyFileA(filePath.c_str(), destination.c_str(), FALSE);
}
