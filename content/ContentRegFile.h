// The registry content file KelpReg.fcr: the captured keys and values, in
// the order they were added, and the file format that carries them from
// the builder to the launcher. Portable: the bytes are read and written by
// the package's file functions (package/ContentFileStore.h), and the code
// page comes in as a CodePageText.
//
// Records in memory hold the programs' inner text: names in UTF-8, the
// string types' data in UTF-8 with one zero byte for each zero unit
// (RegistryStringData.h). On disk the file has one of two forms, numbers
// 32-bit little-endian:
//
//   Code-page form (what every earlier build wrote, byte for byte):
//     count, then per record: Kind, RootKey, L1, SubKey[L1], L2,
//     ValueName[L2], ValueType, L3, Data[L3];
//     names and the string types' data in the code page of the machine
//     that wrote it (recorded beside the file by the package), other data
//     as the registry holds it.
//   Unicode form (when a name or a string does not fit that code page):
//     the header FF FE 'Q' 'K' 'U' 'f' 'c' 'r', the version (1) and the
//     number FFFFFFFF, then count and the records as above, with names and
//     the string types' data in UTF-16 LE (lengths in bytes).
//
// The header is chosen so that a reader of the code-page form refuses the
// Unicode form as damaged before it takes any record from it: its first
// four bytes are a count of over a thousand million records, and the
// first record's L1 is FFFFFFFF, longer than any file.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "ContentReg.h"
#include "ContentRootKey.h"
#include "InstallDirPlaceholder.h"

enum class ContentFileForm {
  CodePage,
  Unicode,
};

// The form of a content file image, by its first bytes: the Unicode form
// when it starts with that form's header (even a damaged one).
ContentFileForm ContentFileFormOf(const unsigned char* image, std::size_t size);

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
  // The file image of the records, in the form that holds them: the
  // code-page form when every name and every string type's data has an
  // exact spelling in codePage, the Unicode form otherwise. form, when
  // given, receives which. False, with out empty, when memory is short or
  // a record is inconsistent (DataSize is not Data's size, a field outgrows
  // its 32-bit length). Run this only after every add has returned.
  bool Write(const CodePageText& codePage, std::vector<unsigned char>& out,
             ContentFileForm* form = nullptr) const;
  // The same image in the Unicode form, whatever the records hold.
  bool WriteUnicodeForm(std::vector<unsigned char>& out) const;

  // Launcher side: the folder, and its 8.3 spelling where the system has
  // one, that replace the placeholders while reading.
  void SetRestoreDirectory(const std::string& launcherFolder,
                           const std::string& shortForm = std::string());
  // Parses a whole file image of either form; codePage is the code page
  // of the code-page form's text (the Unicode form needs none). On damage
  // keeps the complete records before it. After SetRestoreDirectory the
  // string data of each record has its placeholders expanded
  // (ExpandCIDirInData); without it the data stays as stored, placeholders
  // and all, as QuillanCli show prints it.
  bool Read(const unsigned char* buffer, std::size_t size, const CodePageText& codePage);
  // A content file of the records as they are stored in image, the file
  // image Read parsed: its header (Unicode form), the count, then each
  // record's bytes copied unchanged (ContentReg::StoredOffset), in the
  // order of Records(). The form, placeholders, terminators and sizes stay
  // exactly as stored, whatever reading did to the fields. False, with out
  // empty, when a record was not read from an image that large, the image
  // is too short for its Unicode header, or memory is short.
  bool WriteStored(const unsigned char* image, std::size_t size,
                   std::vector<unsigned char>& out) const;

  const std::string& Directory() const { return directory_; }
  const std::string& ShortDirectory() const { return shortDirectory_; }
  const std::vector<std::unique_ptr<ContentReg>>& Records() const { return records_; }
  // Takes the records out, for rewriting a package's file with fewer
  // (WriteStored).
  std::vector<std::unique_ptr<ContentReg>>& MutableRecords() { return records_; }

 private:
  enum class Encoded { Done, NotExact, Failed };
  Encoded WriteForm(ContentFileForm form, const CodePageText& codePage,
                    std::vector<unsigned char>& out) const;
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
