// Writing captured records back into the registry.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ContentReg.h"
#include "ContentRegFile.h"
#include "RegistryKey.h"

// The key that the restore wrote last, kept open for the next record:
// consecutive records of one key (a key record and its values) then cost
// one create instead of one each.
class ContentRestoreKeys {
 public:
  // keyOptions: REG_OPTION_VOLATILE (a plain launch: the keys go with the
  // session) or REG_OPTION_NON_VOLATILE (a tracked launch, whose clean-up
  // removes them: under a volatile key every lasting subkey the program
  // tries to create fails with ERROR_CHILD_MUST_BE_VOLATILE).
  explicit ContentRestoreKeys(DWORD keyOptions = REG_OPTION_VOLATILE) : keyOptions_(keyOptions) {}

  // The key subKey below the root (created when new, with KEY_ALL_ACCESS);
  // nullptr when it cannot be created or opened, error then says why.
  RegistryKey* CreateOrOpen(std::uint32_t rootKey, const std::string& subKey, LONG* error = nullptr);

 private:
  DWORD keyOptions_;
  RegistryKey key_;
  std::uint32_t rootKey_ = 0;
  std::string subKey_;
};

// Creates the record's key and sets the value of a value record (its data
// in the inner form: string types are written as UTF-16). False
// when the key cannot be created or opened, or the record is not one the
// launcher knows how to write: a root that is not a predefined key, or a
// name with a zero byte, which would make it write through an arbitrary
// handle or into another key. error, when given, receives the reason
// (ERROR_SUCCESS when the record was written; a value that cannot be set
// still returns true, with the registry's error).
bool RestoreRecord(const ContentReg& record, ContentRestoreKeys& keys, LONG* error = nullptr);

struct RecordRestoreFailure {
  std::size_t Index = 0;  // in the file's records
  LONG Error = ERROR_SUCCESS;
};

struct RecordRestoreOptions {
  DWORD KeyOptions = REG_OPTION_VOLATILE;
  // One entry per record, when given: a record marked false is not written
  // (the journal could not note what it would change) and is reported
  // with ERROR_ACCESS_DENIED.
  const std::vector<bool>* Allowed = nullptr;
  // Every record that was not written whole, when given.
  std::vector<RecordRestoreFailure>* Failures = nullptr;
};

// Writes every record; a key that cannot be created is passed over and
// makes the result false; an unknown kind stops the restore (a damaged or
// foreign file: nothing after it is trusted).
bool RestoreRecords(const ContentRegFile& file,
                    const RecordRestoreOptions& options = RecordRestoreOptions());
