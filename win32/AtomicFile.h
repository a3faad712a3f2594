// Whole-file reads and writes for files that must never be seen half
// written: the content file, the settings the launcher saves back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Writes bytes to a temporary file beside path, flushes it and moves it over
// path in one step, so a crash or a full disk leaves the old file whole.
// ERROR_SUCCESS, or the first failing call's error (the temporary file is
// removed then). Paths longer than MAX_PATH work too (WidePath).
DWORD WriteFileAtomically(const std::string& path, const unsigned char* bytes, std::size_t size);

enum class FileReadStatus {
  Read,     // bytes hold the whole file
  Missing,  // no file (or no folder) at the path
  Failed,   // it exists but could not be read whole; error says why
};

struct FileReadResult {
  FileReadStatus Status = FileReadStatus::Failed;
  DWORD Error = ERROR_SUCCESS;
};

// Reads a whole file of at most maxBytes (larger files fail with
// ERROR_FILE_TOO_LARGE, before anything is allocated).
FileReadResult ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes,
                             std::size_t maxBytes = 0x7FFFFFFF);
