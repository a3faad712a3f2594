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
#include "InstallDirPlaceholder.h"

class ContentRegFile {
 public:
  ContentRegFile() = default;
  virtual ~ContentRegFile() = default;
  ContentRegFile(const ContentRegFile&) = delete;
  ContentRegFile& operator=(const ContentRegFile&) = delete;

  // Builder side: the install directory (white space and trailing
  // backslashes off) that new records replace by the placeholders, and its
  // 8.3 spelling where the system has one (InstallDirPlaceholder.h).
  void SetDirectory(const std::string& installDir, const std::string& shortForm = std::string());
  // A record that carries the directory, or none when memory is short.
  std::unique_ptr<ContentReg> MakeRecord() const;
  // Safe to call from several threads at once; each add is exclusive and
  // appends whole. False when memory is short.
  bool AddRecord(std::unique_ptr<ContentReg> record);
  // Run these only after every add has returned.
  std::size_t GetWriteSize() const;
  bool Write(unsigned char* buffer, std::size_t size) const;

  // Launcher side: the folder, and its 8.3 spelling where the system has
  // one, that replace the placeholders while reading.
  void SetRestoreDirectory(const std::string& launcherFolder,
                           const std::string& shortForm = std::string());
  // Parses a whole file image; on damage keeps the complete records before
  // it. After SetRestoreDirectory the string data of each record has its
  // placeholders expanded (ExpandCIDirInData); without it the data stays
  // as stored, placeholders and all, as QuillanCli show prints it.
  bool Read(const unsigned char* buffer, std::size_t size);
  // A content file of the records as they are stored in image, the file
  // image Read parsed: the count, then each record's bytes copied unchanged
  // (ContentReg::StoredOffset), in the order of Records(). Placeholders,
  // terminators and sizes stay exactly as stored, whatever reading did to
  // the fields. False, with out empty, when a record was not read from an
  // image that large, or memory is short.
  bool WriteStored(const unsigned char* image, std::size_t size,
                   std::vector<unsigned char>& out) const;

  const std::string& Directory() const { return directory_; }
  const std::string& ShortDirectory() const { return shortDirectory_; }
  const std::vector<std::unique_ptr<ContentReg>>& Records() const { return records_; }
  // Takes the records out, for rewriting a package's file with fewer
  // (WriteStored).
  std::vector<std::unique_ptr<ContentReg>>& MutableRecords() { return records_; }

 private:
  // The placeholders in the record's string data expanded; false when
  // memory is short or the data outgrows the format's 32-bit size.
  bool ExpandRecordData(ContentReg& record) const;

  std::string directory_;
  std::string shortDirectory_;
  bool expandPlaceholders_ = false;  // set by SetRestoreDirectory
  std::vector<FolderSpelling> restoreSpellings_;
  std::vector<std::unique_ptr<ContentReg>> records_;
  std::mutex lock_;  // guards records_ while records are added
};
