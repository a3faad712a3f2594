// The registry content file KelpReg.fcr: the captured keys and values, in
// the order they were added, and the file format that carries them from
// the builder to the launcher. Portable: the bytes are read and written by
// the package's file functions (package/ContentFileStore.h).
//
// File layout, 32-bit little-endian numbers, no header beyond the count:
//   count, then per record: Kind, RootKey, L1, SubKey[L1], L2,
//   ValueName[L2], ValueType, L3, Data[L3].
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ContentReg.h"
#include "ContentRootKey.h"

class ContentRegFile {
 public:
  ContentRegFile() = default;
  virtual ~ContentRegFile() = default;
  ContentRegFile(const ContentRegFile&) = delete;
  ContentRegFile& operator=(const ContentRegFile&) = delete;

  // Builder side: the install directory (white space and trailing
  // backslashes off) that new records replace by the placeholder.
  void SetDirectory(const std::string& installDir);
  // A record that carries the directory, or none when memory is short.
  std::unique_ptr<ContentReg> MakeRecord() const;
  // Safe to call from several threads at once; each add is exclusive and
  // appends whole. False when memory is short.
  bool AddRecord(std::unique_ptr<ContentReg> record);
  // Run these only after every add has returned.
  std::size_t GetWriteSize() const;
  bool Write(unsigned char* buffer, std::size_t size) const;

  // Launcher side: the folder that replaces the placeholder while reading.
  void SetRestoreDirectory(const std::string& launcherFolder);
  // Parses a whole file image; on damage keeps the complete records before it.
  bool Read(const unsigned char* buffer, std::size_t size);

  const std::string& Directory() const { return directory_; }
  const std::vector<std::unique_ptr<ContentReg>>& Records() const { return records_; }
  // Takes the records out, for rewriting a package's file with fewer.
  std::vector<std::unique_ptr<ContentReg>>& MutableRecords() { return records_; }

 private:
  std::string directory_;
  std::vector<std::unique_ptr<ContentReg>> records_;
  std::mutex lock_;  // guards records_ while records are added
};
