#include "RecordRestore.h"

#include "RegistryAccess.h"

RegistryKey* ContentRestoreKeys::CreateOrOpen(std::uint32_t rootKey, const std::string& subKey,
                                              LONG* error) {
  if (error) *error = ERROR_SUCCESS;
  if (key_ && rootKey == rootKey_ && subKey == subKey_) return &key_;
  const LONG result = CreateRestoreKey(rootKey, subKey, KEY_ALL_ACCESS, keyOptions_, key_);
  if (result != ERROR_SUCCESS) {
    if (error) *error = result;
    return nullptr;
  }
  rootKey_ = rootKey;
  subKey_ = subKey;
  return &key_;
}

bool RestoreRecord(const ContentReg& record, ContentRestoreKeys& keys, LONG* error) {
  if (error) *error = ERROR_INVALID_DATA;
  if (record.Kind != ContentKindKey && record.Kind != ContentKindValue) return false;
  if (!IsPredefinedRootKey(record.RootKey) || record.SubKey.find('\0') != std::string::npos ||
      record.ValueName.find('\0') != std::string::npos) {
    return false;
  }
  RegistryKey* key = keys.CreateOrOpen(record.RootKey, record.SubKey, error);
  if (key == nullptr) return false;
  if (record.Kind == ContentKindValue) {
    // A value that cannot be set is passed over: the key is in place.
    const LONG set = key->SetValue(record.ValueName, record.ValueType, record.Data);
    if (error) *error = set;
  }
  return true;
}

bool RestoreRecords(const ContentRegFile& file, const RecordRestoreOptions& options) {
  bool allRestored = true;
  ContentRestoreKeys keys(options.KeyOptions);
  const auto& records = file.Records();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ContentReg& record = *records[i];
    if (record.Kind != ContentKindKey && record.Kind != ContentKindValue) return false;
    LONG error = ERROR_SUCCESS;
    if (options.Allowed && (i >= options.Allowed->size() || !(*options.Allowed)[i])) {
      error = ERROR_ACCESS_DENIED;
      allRestored = false;
    } else if (!RestoreRecord(record, keys, &error)) {
      // One key the user may not create (say under HKEY_LOCAL_MACHINE)
      // must not cost the records after it, which may be per-user settings.
      allRestored = false;
    }
    // A value that could not be set is reported but, as before, does not
    // count against the restore: its key is in place.
    if (error != ERROR_SUCCESS && options.Failures) options.Failures->push_back({i, error});
  }
  return allRestored;
}
