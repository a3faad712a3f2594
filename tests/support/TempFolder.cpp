/*
 * Gives each test a uniquely named folder under the user's temp path, emptied first and removed
 * with its contents on destruction, plus whole-file read and write helpers. DeleteTree hands
 * DeleteFolderTree a remover that resets attributes before deleting, so read-only entries go too.
 */
#include "TempFolder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "FileSystem.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {
std::atomic<unsigned> counter{0};
}

TempFolder::TempFolder(const std::string& hint) {
  // GetTempPathW's path ends in a backslash, so the name is appended directly.
  const std::string base = Utf8(
      FilledText([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); }));
  char name[64];
  std::snprintf(name, sizeof name, "-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()),
                counter++);
  path_ = base + "quillan-" + hint + name;
  // Clears anything left by an earlier process with the same id.
  DeleteTree(path_);
  CreateDirectoryW(WidePath(path_).c_str(), nullptr);
}

TempFolder::~TempFolder() { DeleteTree(path_); }

bool DeleteTree(const std::string& path) {
  return DeleteFolderTree(path, [](const std::string& entry, bool isFolder) {
    const std::wstring wide = WidePath(entry);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    return (isFolder ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str())) != 0;
  });
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  UniqueFile file(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string ReadWholeFile(const std::string& path) {
  UniqueFile file(CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::string();
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  // Reads 64 KiB at a time until ReadFile gives zero bytes at end of file; a read error also ends
  // the loop, keeping what was read so far.
  while (ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
    bytes.append(chunk, got);
  }
  return bytes;
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all; on failure the handle
// is invalid and Held() is false.
HeldFolder::HeldFolder(const std::string& path)
    : handle_(CreateFileW(WidePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
