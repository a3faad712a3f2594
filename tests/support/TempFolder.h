// Scratch folder for a test, removed with everything below it when the
// test ends, pass or fail. Paths are UTF-8, of any length.
#pragma once

#include <string>

#include "UniqueHandle.h"

class TempFolder {
 public:
  // hint becomes part of the folder's name.
  explicit TempFolder(const std::string& hint = "t");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Deletes a folder tree (files first, read-only ones too). Returns true
// when nothing is left.
bool DeleteTree(const std::string& path);

// Writes bytes to a file, replacing it. Returns true on success.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Holds a folder open without sharing while it lives: nothing else can
// list the folder meanwhile (the system refuses with
// ERROR_SHARING_VIOLATION), as with a folder another program keeps busy.
class HeldFolder {
 public:
  explicit HeldFolder(const std::string& path);

  bool Held() const { return handle_.Valid(); }

 private:
  UniqueFile handle_;
};
