#include "RecordRestore.h"

HKEY ContentRestoreKeys::CreateOrOpen(std::uint32_t rootKey, const std::string& subKey) {
  if (key_ && rootKey == rootKey_ && subKey == subKey_) return key_.Get();
  if (key_.Create(RootKeyHandle(rootKey), subKey, KEY_ALL_ACCESS, REG_OPTION_VOLATILE) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  rootKey_ = rootKey;
  subKey_ = subKey;
  return key_.Get();
}

bool RestoreRecord(const ContentReg& record, ContentRestoreKeys& keys) {
  if (record.Kind != ContentKindKey && record.Kind != ContentKindValue) return false;
  if (!IsPredefinedRootKey(record.RootKey) || record.SubKey.find('\0') != std::string::npos ||
      record.ValueName.find('\0') != std::string::npos) {
    return false;
  }
  const HKEY key = keys.CreateOrOpen(record.RootKey, record.SubKey);
  if (key == nullptr) return false;
  if (record.Kind == ContentKindValue) {
    // A value that cannot be set is passed over: the key is in place.
    RegSetValueExA(key, record.ValueName.c_str(), 0, record.ValueType,
                   record.Data.empty() ? nullptr : record.Data.data(),
                   static_cast<DWORD>(record.Data.size()));
  }
  return true;
}

bool RestoreRecords(const ContentRegFile& file) {
  bool allRestored = true;
  ContentRestoreKeys keys;
  for (const auto& record : file.Records()) {
    if (record->Kind != ContentKindKey && record->Kind != ContentKindValue) return false;
    // One key the user may not create (say under HKEY_LOCAL_MACHINE) must
    // not cost the records after it, which may be per-user settings.
    if (!RestoreRecord(*record, keys)) allRestored = false;
  }
  return allRestored;
}
