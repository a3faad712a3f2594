// Writing captured records back into the registry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ContentReg.h"
#include "ContentRegFile.h"
#include "RegistryKey.h"

// The key that the restore wrote last, kept open for the next record:
// consecutive records of one key (a key record and its values) then cost
// one create instead of one each.
class ContentRestoreKeys {
 public:
  // The key subKey below the root (created volatile when it is new, with
  // KEY_ALL_ACCESS); nullptr when it cannot be created or opened.
  HKEY CreateOrOpen(std::uint32_t rootKey, const std::string& subKey);

 private:
  RegistryKey key_;
  std::uint32_t rootKey_ = 0;
  std::string subKey_;
};

// Creates the record's key (volatile when new) and sets the value of a
// value record. False when the key cannot be created or opened, or the
// record is not one the launcher knows how to write: a root that is not a
// predefined key, or a name with a zero byte, which would make it write
// through an arbitrary handle or into another key.
bool RestoreRecord(const ContentReg& record, ContentRestoreKeys& keys);

// Writes every record; a key that cannot be created is passed over and
// makes the result false; an unknown kind stops the restore (a damaged or
// foreign file: nothing after it is trusted).
bool RestoreRecords(const ContentRegFile& file);
