#include "SystemFileRestore.h"

#include <windows.h>

#include <functional>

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

using FileVisit = std::function<void(const std::string& filePath)>;

void WalkPackageTree(const std::string& currentFolder, const FileVisit& visit) {
  const std::string pattern = AppendPath(currentFolder, "*.*");
  if (!FitsWindowsPath(pattern)) return;
  WIN32_FIND_DATAA entry{};
  UniqueFind search(FindFirstFileA(pattern.c_str(), &entry));
  if (!search) return;
  do {
    if (IsDotEntry(entry.cFileName)) continue;
    const std::string path = AppendPath(currentFolder, entry.cFileName);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      WalkPackageTree(path, visit);
    } else {
      visit(path);
    }
  } while (FindNextFileA(search.Get(), &entry));
}

// systemFolder + the file's path behind packageFolder; empty when either
// path does not fit the narrow functions.
std::string TargetOf(const std::string& packageFolder, const std::string& filePath,
                     const std::string& systemFolder) {
  if (filePath.size() <= packageFolder.size()) return std::string();
  const std::string target = systemFolder + filePath.substr(packageFolder.size());
  if (!FitsWindowsPath(filePath) || !FitsWindowsPath(target)) return std::string();
  return target;
}

}  // namespace

std::vector<SystemFolderPair> SystemFolderPairs(const std::string& launcherFolder) {
  std::vector<SystemFolderPair> pairs;
  std::string systemFolder = GetSystemFolder();
  // Trims by characters: a launcher folder ending in a double-byte
  // character whose trail byte is 0x5C keeps that character.
  mbcs::TrimTrailingBackslashes(systemFolder);
  const std::string packageFolder = CombinePath(launcherFolder, package::kSystemFilesFolder);
  if (!systemFolder.empty() && FitsWindowsPath(packageFolder)) {
    pairs.push_back({packageFolder, systemFolder});
  }
  return pairs;
}

void RestoreSystemFiles(const std::string& launcherFolder) {
  for (const SystemFolderPair& pair : SystemFolderPairs(launcherFolder)) {
    CopyTree(pair.TargetFolder, pair.PackageFolder, pair.PackageFolder);
  }
}

void CopyTree(const std::string& systemFolder, const std::string& packageFolder,
              const std::string& currentFolder) {
  WalkPackageTree(currentFolder, [&](const std::string& filePath) {
    RestoreFile(packageFolder, filePath, systemFolder);
  });
}

void RestoreFile(const std::string& packageFolder, const std::string& filePath,
                 const std::string& systemFolder) {
  const std::string target = TargetOf(packageFolder, filePath, systemFolder);
  if (target.empty()) return;
  CopyFileA(filePath.c_str(), target.c_str(), FALSE);
}

std::vector<SystemFileCopy> ListSystemFileCopies(const std::vector<SystemFolderPair>& pairs) {
  std::vector<SystemFileCopy> copies;
  for (const SystemFolderPair& pair : pairs) {
    WalkPackageTree(pair.PackageFolder, [&](const std::string& filePath) {
      const std::string target = TargetOf(pair.PackageFolder, filePath, pair.TargetFolder);
      if (target.empty()) return;
      const std::size_t slash = mbcs::FindLastBackslash(target);
      if (slash == std::string::npos || !IsDirectory(target.substr(0, slash))) return;
      copies.push_back({filePath, target});
    });
  }
  return copies;
}
