/*
 * Wraps the Win32 file calls the programs need behind UTF-8 paths, which go through WidePath on
 * the way in, with backslashes found by the mbcs helpers. The folder walks share one
 * FindFirstFileExW loop that skips dot entries and never enters a folder that is a reparse point.
 * DeleteFolderTree gathers a folder's entries, closes the search, removes files and links through
 * the remover and recurses into subfolders, then removes the folder itself.
 */
#include "FileSystem.h"

#include <windows.h>

#include <vector>

#include "MbcsText.h"
#include "PathJoin.h"
#include "UniqueHandle.h"
#include "WideText.h"

void CreateDirectoryChain(const std::string& path) {
  for (std::size_t pos = mbcs::FindNextBackslash(path); pos != std::string::npos;
       pos = mbcs::FindNextBackslash(path, pos + 1)) {
    if (pos == 0) continue;  // a leading backslash names the drive's root
    const std::wstring folder = WidePath(std::string_view(path).substr(0, pos));
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
      CreateDirectoryW(folder.c_str(), nullptr);
    }
  }
}

// path is taken to start with root and a backslash. Returns root when it is missing, otherwise the
// shortest missing folder, or empty when all exist; the part after the last backslash is never
// checked. Example: root C:\r, path C:\r\a\b\f, no C:\r\a gives C:\r\a.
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
  // GetModuleFileNameW cuts the path to the buffer and says so only by
  // filling it: grow until the path fits with room to spare.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // Example: a 300-unit path fills the 260-unit buffer and returns 260, so the buffer doubles to
    // 520 and the next call fits.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) return Utf8Path(std::wstring_view(buffer.data(), length));
    // 65536 units is beyond the longest path the system allows.
    if (buffer.size() >= 0x10000) return std::string();
    buffer.assign(buffer.size() * 2, L'\0');
  }
}

std::string GetSystemFolder() {
  return Utf8(FilledText([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); }));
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
  // A 32-bit process on 64-bit Windows has System32 redirected; the Sysnative alias below the
  // Windows folder reaches the native one.
  if (IsWindows64Bit()) {
    const std::wstring windows =
        FilledText([](wchar_t* buffer, DWORD size) { return GetWindowsDirectoryW(buffer, size); });
    if (windows.empty()) return std::string();
    return AppendPath(Utf8(windows), "Sysnative");
  }
#endif
  return GetSystemFolder();
}

std::string GetWow64SystemFolder() {
  return Utf8(
      FilledText([](wchar_t* buffer, DWORD size) { return GetSystemWow64DirectoryW(buffer, size); }));
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string GetLongPath(const std::string& path) {
  if (path.empty()) return std::string();
  const std::wstring wide = WidePath(path);
  return Utf8Path(FilledText(
      [&wide](wchar_t* buffer, DWORD size) { return GetLongPathNameW(wide.c_str(), buffer, size); }));
}

std::string GetShortPath(const std::string& path) {
  if (path.empty()) return std::string();
  const std::wstring wide = WidePath(path);
  return Utf8Path(FilledText(
      [&wide](wchar_t* buffer, DWORD size) { return GetShortPathNameW(wide.c_str(), buffer, size); }));
}

namespace {

bool IsDotEntry(const wchar_t* name) {
  // Matches exactly . and ..; a name like ..a is kept.
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A junction or symbolic link to a folder is not walked into: what it
// points at is somewhere else, not below the folder.
bool IsLinkedFolder(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool RemovePlainly(const std::string& path, bool isFolder) {
  const std::wstring wide = WidePath(path);
  if (isFolder) return RemoveDirectoryW(wide.c_str()) != 0;
  // Clears read-only so DeleteFileW can go through; a folder goes only once empty.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(wide.c_str()) != 0;
}

// The entries of folder, "." and ".." left out, with visit(entry) for each.
template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  WIN32_FIND_DATAW entry{};
  // FindExInfoBasic leaves the short name out; a folder that cannot be listed yields no entries.
  UniqueFind search(FindFirstFileExW(WidePath(AppendPath(folder, "*")).c_str(), FindExInfoBasic,
                                     &entry, FindExSearchNameMatch, nullptr, 0));
  if (!search) return;
  do {
    if (!IsDotEntry(entry.cFileName)) visit(entry);
  } while (FindNextFileW(search.Get(), &entry));
}

}  // namespace

unsigned long long FileTimeValue(const FILETIME& time) {
  // The two halves join into one count of 100-nanosecond intervals since 1601.
  return static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

unsigned long long FileTimeNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return FileTimeValue(now);
}

void ForEachFileBelow(const std::string& folder, const std::function<void(const std::string& path)>& visit) {
  ForEachFileBelow(
      folder, [](const std::string&) { return true; }, [&](const FoundFile& file) { visit(file.Path); });
}

void ForEachFileBelow(const std::string& folder, const FolderFilter& enter,
                      const std::function<void(const FoundFile& file)>& visit) {
  ForEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    FoundFile file;
    file.Path = AppendPath(folder, Utf8(entry.cFileName));
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Folders are never passed to visit; a subfolder is walked depth first only when it is no
      // link and enter accepts its path.
      if (!IsLinkedFolder(entry) && enter(file.Path)) ForEachFileBelow(file.Path, enter, visit);
      return;
    }
    file.Size = (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    file.LastWriteTime = FileTimeValue(entry.ftLastWriteTime);
    visit(file);
  });
}

bool DeleteFolderTree(const std::string& folder, const TreeEntryRemover& remove) {
  // An empty remover falls back to RemovePlainly.
  const TreeEntryRemover& removeEntry = remove ? remove : TreeEntryRemover(RemovePlainly);
  struct Entry {
    std::string Path;
    bool IsFolder;
    bool IsLink;  // removed as it is, never walked into
  };
  std::vector<Entry> entries;
  ForEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    entries.push_back({AppendPath(folder, Utf8(entry.cFileName)),
                       (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, IsLinkedFolder(entry)});
  });
  // The search is closed before anything goes: an open search handle keeps
  // the folder from being removed on Windows.
  for (const Entry& entry : entries) {
    // A linked folder goes to removeEntry as a folder, so the link itself goes and its target
    // stays.
    if (entry.IsFolder && !entry.IsLink) {
      DeleteFolderTree(entry.Path, removeEntry);
    } else {
      removeEntry(entry.Path, entry.IsFolder);
    }
  }
  // Sub-results are not checked: a leftover entry makes the final folder removal fail, and that is
  // what gets reported. A folder already gone counts as success.
  if (!PathExists(folder)) return true;
  return removeEntry(folder, true);
}
