#include "ContentWatchedDir.h"

#include <windows.h>

#include "ContentReg.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "PathJoin.h"
#include "UniqueHandle.h"

const char kSystemFilesSuffix[] = "\\KelpRegSystem32\\System32";

namespace {

std::string TrimmedFolder(const std::string& folder) {
  std::string trimmed = folder;
  mbcs::TrimWhiteSpace(trimmed);
  mbcs::TrimTrailingBackslashes(trimmed);
  return trimmed;
}

bool FitsWindowsPath(const std::string& path) { return path.size() < MAX_PATH; }

bool IsDotEntry(const char* name) {
  return std::string(name) == "." || std::string(name) == "..";
}

}  // namespace

void ContentWatchedDir::SetSystemFolder(const std::string& systemFolder) {
  systemFolder_ = TrimmedFolder(systemFolder);
}

void ContentWatchedDir::SetDirectory(const std::string& installDir) {
  packageFolder_ = TrimmedFolder(installDir) + kSystemFilesSuffix;
  // Only the last level: KelpRegSystem32 itself comes with the content
  // file's folders or with the first copied file.
  if (!PathExists(packageFolder_)) CreateDirectoryA(packageFolder_.c_str(), nullptr);
}

void ContentWatchedDir::AddFile(const std::string& filePath) {
  // Without both folders there is no place to match or to copy to (an
  // empty system folder would match every path at its start).
  if (systemFolder_.empty() || packageFolder_.empty()) return;
  const std::size_t match = FindTextNoCase(filePath, systemFolder_);
  if (match == std::string::npos) return;
  // The relative part keeps the letters and case the watcher reported.
  const std::string destination = filePath.substr(0, match) + packageFolder_ +
                                  filePath.substr(match + systemFolder_.size());
  CreateDirectoryChain(destination);
  CopyFileA(filePath.c_str(), destination.c_str(), FALSE);
}

void RestoreSystemFiles(const std::string& launcherFolder) {
  ContentWatchedDir folders;
  folders.systemFolder_ = GetSystemFolder();
  // Trims by characters: a launcher folder ending in a double-byte
  // character whose trail byte is 0x5C keeps that character.
  mbcs::TrimTrailingBackslashes(folders.systemFolder_);
  std::string launcher = launcherFolder;
  mbcs::TrimTrailingBackslashes(launcher);
  folders.packageFolder_ = launcher + kSystemFilesSuffix;
  if (folders.systemFolder_.empty() || !FitsWindowsPath(folders.packageFolder_)) return;
  CopyTree(folders.systemFolder_, folders.packageFolder_, folders.packageFolder_);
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
