// The registry half of ContentReg: capture from the live registry in the
// builder, write-back in the launcher.
#include <windows.h>

#include <cstring>
#include <new>

#include "ContentReg.h"
#include "ContentRestoreKeys.h"
#include "DailyLog.h"
#include "MbcsText.h"
#include "UniqueHandle.h"

bool ContentReg::NewRegValue(HKEY root, const std::string& keyPath, const std::string& valueName) {
  Kind = ContentKindValue;
  RootKey = RootKeyValue(root);
  SubKey = keyPath;
  UniqueRegKey key;
  // The path is opened as reported; only the stored copy loses its
  // trailing backslashes.
  const LONG openResult = RegOpenKeyExA(root, SubKey.c_str(), 0, KEY_READ, key.Put());
  ValueName = valueName;
  mbcs::TrimTrailingBackslashes(SubKey);
  // The registry compare names a key's default value "@".
  if (ValueName == "@") ValueName.clear();

  bool captured = false;
  if (openResult != ERROR_SUCCESS) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, 1, %d", static_cast<int>(openResult));
  } else {
    captured = CaptureOpenValue(key.Get());
  }
  if (!captured) LogCaptureFailure();
  return captured;
}

bool ContentReg::CaptureOpenValue(HKEY key) {
  DWORD size = 0;
  const LONG sizeResult = RegQueryValueExA(key, ValueName.c_str(), nullptr, nullptr, nullptr, &size);
  if (sizeResult != ERROR_SUCCESS || size == 0) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, 2, %d", static_cast<int>(sizeResult));
    return false;
  }
  try {
    Data.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  DWORD type = 0;
  const LONG readResult = RegQueryValueExA(key, ValueName.c_str(), nullptr, &type, Data.data(), &size);
  if (readResult != ERROR_SUCCESS) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, 3, %d", static_cast<int>(readResult));
    Data.clear();
    DataSize = 0;
    return false;
  }
  Data.resize(size);
  DataSize = size;
  ValueType = type;
  if (ValueType != REG_SZ) return true;
  return CaptureRegSzText();
}

bool ContentReg::CaptureRegSzText() {
  std::string text = TextBeforeFirstZero(Data);
  if (text.empty()) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, 4, %d", 0);
    return false;
  }
  if (PutCIDir(text, Directory)) {
    // The data keeps the size the registry reported (the new text, then
    // zeros), unless the text grew past it: an install directory shorter
    // than the placeholder. Then the data grows to the text and its zero.
    ReplaceData(text, Data.size());
  }
  return true;
}

void ContentReg::ReplaceData(const std::string& text, std::size_t minimumSize) {
  const std::size_t size = text.size() < minimumSize ? minimumSize : text.size() + 1;
  Data.assign(size, 0);
  std::memcpy(Data.data(), text.data(), text.size());
  DataSize = static_cast<std::uint32_t>(size);
}

void ContentReg::LogCaptureFailure() const {
  std::string rootName;
  if (GetRootKetString(RootKey, rootName)) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, RootKey:%s, SubKey:%s, Value:%s",
                rootName.c_str(), SubKey.c_str(), ValueName.c_str());
  } else {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, GetRootKetString Failed");
  }
}

bool ContentReg::Restore() const {
  ContentRestoreKeys keys;
  return Restore(keys);
}

bool ContentReg::Restore(ContentRestoreKeys& keys) const {
  if (Kind != ContentKindKey && Kind != ContentKindValue) return false;
  // A damaged file must not make the launcher write through an arbitrary
  // handle value or, through an embedded zero, into a different key.
  if (!IsPredefinedRootKey(RootKey) || SubKey.find('\0') != std::string::npos ||
      ValueName.find('\0') != std::string::npos) {
    return false;
  }
  const HKEY key = keys.CreateOrOpen(RootKey, SubKey);
  if (key == nullptr) return false;
  if (Kind == ContentKindValue) {
    // A value that cannot be set is passed over: the key is in place.
    RegSetValueExA(key, ValueName.c_str(), 0, ValueType, Data.empty() ? nullptr : Data.data(),
                   static_cast<DWORD>(Data.size()));
  }
  return true;
}

HKEY ContentRestoreKeys::CreateOrOpen(std::uint32_t rootKey, const std::string& subKey) {
  if (key_ && rootKey == rootKey_ && subKey == subKey_) return key_.Get();
  key_.Reset();
  DWORD disposition = 0;
  if (RegCreateKeyExA(RootKeyHandle(rootKey), subKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, key_.Put(), &disposition) != ERROR_SUCCESS) {
    key_.Reset();
    return nullptr;
  }
  rootKey_ = rootKey;
  subKey_ = subKey;
  return key_.Get();
}
