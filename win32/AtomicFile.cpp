/*
 * Replaces a file by writing and flushing a sibling .tmp file and renaming it over the target, and
 * reads whole files under a size limit with a status that tells a missing file from a failed one.
 * Failures come back as the Win32 error code of the call that failed.
 */
#include "AtomicFile.h"

#include <new>

#include "UniqueHandle.h"
#include "WideText.h"

namespace {

DWORD WriteWholeFileTo(const std::wstring& path, const unsigned char* bytes, DWORD size) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  DWORD written = 0;
  // Empty data skips WriteFile, leaving written at 0 so the next check passes and a zero-byte file
  // is still flushed.
  if (size != 0 && !WriteFile(file.Get(), bytes, size, &written, nullptr)) return GetLastError();
  if (written != size) return ERROR_HANDLE_DISK_FULL;
  if (!FlushFileBuffers(file.Get())) return GetLastError();
  return ERROR_SUCCESS;
}

}  // namespace

DWORD WriteFileAtomically(const std::string& path, const unsigned char* bytes, std::size_t size) {
  // WriteFile takes a DWORD length, so larger data is refused before any file is touched.
  if (size > MAXDWORD) return ERROR_FILE_TOO_LARGE;
  const std::wstring temporaryPath = WidePath(path + ".tmp");
  DWORD error = WriteWholeFileTo(temporaryPath, bytes, static_cast<DWORD>(size));
  if (error == ERROR_SUCCESS &&
      !MoveFileExW(temporaryPath.c_str(), WidePath(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  // Runs after a failed write as well as after a failed move.
  if (error != ERROR_SUCCESS) DeleteFileW(temporaryPath.c_str());
  return error;
}

FileReadResult ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes,
                             std::size_t maxBytes) {
  FileReadResult result;
  bytes.clear();
  UniqueFile file(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    result.Error = GetLastError();
    if (result.Error == ERROR_FILE_NOT_FOUND || result.Error == ERROR_PATH_NOT_FOUND) {
      result.Status = FileReadStatus::Missing;
    }
    return result;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) {
    result.Error = GetLastError();
    return result;
  }
  // Checked before resizing, so an oversized file allocates nothing; the single ReadFile below
  // also needs the size to fit a DWORD.
  if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxBytes ||
      static_cast<unsigned long long>(size.QuadPart) > MAXDWORD) {
    result.Error = ERROR_FILE_TOO_LARGE;
    return result;
  }
  try {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    result.Error = ERROR_NOT_ENOUGH_MEMORY;
    return result;
  }
  DWORD read = 0;
  if (!bytes.empty() &&
      !ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
    result.Error = GetLastError();
    bytes.clear();
    return result;
  }
  // A file that shrank after GetFileSizeEx gives a short read, and the call fails rather than
  // return part of it.
  if (read != bytes.size()) {
    result.Error = ERROR_HANDLE_EOF;
    bytes.clear();
    return result;
  }
  result.Status = FileReadStatus::Read;
  return result;
}
