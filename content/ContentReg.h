// One captured registry item: a key to create or a value to set. The
// builder fills records from the live registry, the content file carries
// them, the launcher writes them back.
//
// Portable: the record and its layout in the content file. Reading a value
// from the live registry (NewRegValue) belongs to the capture, writing it
// back (RestoreRecord) to the restore.
//
// The texts are the programs' inner form: SubKey and ValueName in UTF-8,
// and for the string types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) Data in
// UTF-8 with one zero byte for each zero unit of the registry's UTF-16
// (RegistryStringData.h); other types' Data as the registry holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ContentRootKey.h"
#include "InstallDirPlaceholder.h"

enum ContentKind : std::uint32_t {
  ContentKindUnset = 0,
  ContentKindKey = 1,
  ContentKindValue = 2,
};

class ContentReg {
 public:
  // Kind, RootKey, L1, L2, ValueType and DataSize: six 32-bit numbers.
  static constexpr std::size_t kFixedWriteSize = 24;

  ContentReg() = default;
  virtual ~ContentReg() = default;

  // The record layout with the fields' bytes as they are: 24 + L1 + L2 +
  // L3 bytes. The content file puts its texts in its form's encoding
  // first (ContentRegFile::Write); for texts in ASCII that changes nothing
  // in the code-page form.
  std::size_t GetWriteSize() const;
  // Serialises into position; false, with nothing stored, when fewer than
  // GetWriteSize() bytes remain or the record is inconsistent.
  bool Write(unsigned char* position, std::size_t remaining) const;
  // Parses one record's fields as stored; consumed receives its byte
  // count. The content file turns the texts into the inner form and
  // expands the placeholders (ContentRegFile::Read).
  bool Read(const unsigned char* position, std::size_t remaining, std::size_t& consumed);

  std::uint32_t Kind = ContentKindUnset;
  std::uint32_t RootKey = 0;  // the predefined handle's 32-bit value
  std::string SubKey;
  std::string ValueName;
  std::uint32_t ValueType = 0;
  std::uint32_t DataSize = 0;  // always Data.size()
  std::vector<unsigned char> Data;
  // Builder: the install directory. Launcher: the launcher folder without
  // trailing backslash.
  std::string Directory;
  // Directory's 8.3 spelling as the system gives it; empty where it gives
  // none.
  std::string ShortDirectory;
  // Where ContentRegFile::Read found the record: the offset and byte count
  // of its bytes in the file image (StoredSize 0 for a record that was not
  // read from one). They stay as read when the fields above change.
  std::size_t StoredOffset = 0;
  std::size_t StoredSize = 0;

 private:
  bool ReadFields(const unsigned char* position, std::size_t remaining, std::size_t& consumed);
};

// The root's name ("HKEY_CURRENT_USER", ...) for the four roots that have
// one; false, with name untouched, for any other. The misspelt name is
// kept on purpose: callers and logs outside this tree know it by it.
bool GetRootKetString(std::uint32_t rootKey, std::string& name);
