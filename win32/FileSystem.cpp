#include "FileSystem.h"

#include <windows.h>

#include <vector>

#include "MbcsText.h"
#include "PathJoin.h"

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
