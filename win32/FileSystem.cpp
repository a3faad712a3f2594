#include "FileSystem.h"

#include <windows.h>

#include <vector>

#include "MbcsText.h"
#include "PathJoin.h"
#include "UniqueHandle.h"

void CreateDirectoryChain(const std::string& path) {
  for (std::size_t pos = mbcs::FindNextBackslash(path); pos != std::string::npos;
       pos = mbcs::FindNextBackslash(path, pos + 1)) {
    if (pos == 0) continue;  // a leading backslash names the drive's root
    const std::string folder = path.substr(0, pos);
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
      CreateDirectoryA(folder.c_str(), nullptr);
    }
  }
}

std::string FirstMissingFolder(const std::string& root, const std::string& path) {
  if (!PathExists(root)) return root;
  const std::size_t fileSlash = mbcs::FindLastBackslash(path);
  for (std::size_t slash = mbcs::FindNextBackslash(path, root.size() + 1);
       slash != std::string::npos && slash <= fileSlash; slash = mbcs::FindNextBackslash(path, slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (!PathExists(folder)) return folder;
  }
  return std::string();
}

std::string GetModulePath() {
  std::vector<char> buffer(MAX_PATH + 1, '\0');
  DWORD length = GetModuleFileNameA(nullptr, buffer.data(), MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(buffer.data(), length);
}

std::string GetSystemFolder() {
  char buffer[MAX_PATH] = {};
  UINT length = GetSystemDirectoryA(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(buffer, length);
}

bool IsWindows64Bit() {
#if defined(_WIN64)
  return true;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

std::string GetNativeSystemFolder() {
#if !defined(_WIN64)
  if (IsWindows64Bit()) {
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    return AppendPath(std::string(windows, length), "Sysnative");
  }
#endif
  return GetSystemFolder();
}

std::string GetWow64SystemFolder() {
  char buffer[MAX_PATH] = {};
  const UINT length = GetSystemWow64DirectoryA(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(buffer, length);
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string GetLongPath(const std::string& path) {
  if (path.empty()) return std::string();
  char buffer[MAX_PATH] = {};
  const DWORD length = GetLongPathNameA(path.c_str(), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(buffer, length);
}

std::string GetShortPath(const std::string& path) {
  if (path.empty()) return std::string();
  char buffer[MAX_PATH] = {};
  const DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(buffer, length);
}

namespace {

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// A junction or symbolic link to a folder is not walked into: what it
// points at is somewhere else, not below the folder.
bool IsLinkedFolder(const WIN32_FIND_DATAA& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool RemovePlainly(const std::string& path, bool isFolder) {
  if (isFolder) return RemoveDirectoryA(path.c_str()) != 0;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileA(path.c_str()) != 0;
}

}  // namespace

void ForEachFileBelow(const std::string& folder, const std::function<void(const std::string& path)>& visit) {
  const std::string pattern = AppendPath(folder, "*");
  if (pattern.size() >= MAX_PATH) return;
  WIN32_FIND_DATAA entry{};
  UniqueFind search(FindFirstFileA(pattern.c_str(), &entry));
  if (!search) return;
  do {
    if (IsDotEntry(entry.cFileName)) continue;
    const std::string path = AppendPath(folder, entry.cFileName);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!IsLinkedFolder(entry)) ForEachFileBelow(path, visit);
    } else {
      visit(path);
    }
  } while (FindNextFileA(search.Get(), &entry));
}

bool DeleteFolderTree(const std::string& folder, const TreeEntryRemover& remove) {
  const TreeEntryRemover& removeEntry = remove ? remove : TreeEntryRemover(RemovePlainly);
  struct Entry {
    std::string Path;
    bool IsFolder;
    bool IsLink;  // removed as it is, never walked into
  };
  std::vector<Entry> entries;
  {
    WIN32_FIND_DATAA entry{};
    UniqueFind search(FindFirstFileA(AppendPath(folder, "*").c_str(), &entry));
    if (search) {
      do {
        if (IsDotEntry(entry.cFileName)) continue;
        entries.push_back({AppendPath(folder, entry.cFileName),
                           (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, IsLinkedFolder(entry)});
      } while (FindNextFileA(search.Get(), &entry));
    }
  }
  // The search is closed before anything goes: an open search handle keeps
  // the folder from being removed on Windows.
  for (const Entry& entry : entries) {
    if (entry.IsFolder && !entry.IsLink) {
      DeleteFolderTree(entry.Path, removeEntry);
    } else {
      removeEntry(entry.Path, entry.IsFolder);
    }
  }
  if (!PathExists(folder)) return true;
  return removeEntry(folder, true);
}
