// The content file KelpReg.fcr on disk: saved whole or not at all, and
// loaded with a clear difference between "no file" (an empty package) and
// "a file that cannot be read" (a failure).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ContentRegFile.h"

// The content file's path in the package at folder (the install directory
// or the launcher folder; a trailing backslash is allowed).
std::string ContentFilePath(const std::string& folder);

// Creates the registry folder when missing and writes the records
// atomically. ERROR_SUCCESS or the failing call's error.
DWORD SaveContentFile(const ContentRegFile& file, const std::string& path);

enum class ContentLoadStatus {
  Loaded,      // every record read
  Missing,     // no content file: nothing to restore
  Unreadable,  // the file exists but could not be read (Error says why)
  Damaged,     // read, but damaged: the records before the damage are kept
};

struct ContentLoadResult {
  ContentLoadStatus Status = ContentLoadStatus::Unreadable;
  DWORD Error = ERROR_SUCCESS;
  bool Usable() const {
    return Status == ContentLoadStatus::Loaded || Status == ContentLoadStatus::Missing;
  }
};

// Reads path into file, whose restore directory is set already. image,
// when given, receives the file's bytes, which ContentRegFile::WriteStored
// copies the records from.
ContentLoadResult LoadContentFile(const std::string& path, ContentRegFile& file,
                                  std::vector<unsigned char>* image = nullptr);
