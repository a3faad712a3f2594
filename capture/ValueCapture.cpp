#include "ValueCapture.h"

#include <cstring>
#include <new>
#include <vector>

#include "DailyLog.h"
#include "MbcsText.h"
#include "RegistryKey.h"

namespace {

void ReplaceData(ContentReg& record, const std::string& text, std::size_t minimumSize) {
  const std::size_t size = text.size() < minimumSize ? minimumSize : text.size() + 1;
  record.Data.assign(size, 0);
  std::memcpy(record.Data.data(), text.data(), text.size());
  record.DataSize = static_cast<std::uint32_t>(size);
}

bool CaptureRegSzText(ContentReg& record) {
  std::string text = TextBeforeFirstZero(record.Data);
  if (text.empty()) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, 4, %d", 0);
    return false;
  }
  if (PutCIDir(text, record.Directory)) {
    // The data keeps the size the registry reported (the new text, then
    // zeros), unless the text grew past it: an install directory shorter
    // than the placeholder. Then the data grows to the text and its zero.
    ReplaceData(record, text, record.Data.size());
  }
  return true;
}

bool CaptureOpenValue(ContentReg& record, const RegistryKey& key) {
  DWORD type = 0;
  const LONG result = key.QueryValue(record.ValueName, type, record.Data);
  if (result != ERROR_SUCCESS || record.Data.empty()) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, 2, %d", static_cast<int>(result));
    record.Data.clear();
    record.DataSize = 0;
    return false;
  }
  record.DataSize = static_cast<std::uint32_t>(record.Data.size());
  record.ValueType = type;
  if (record.ValueType != REG_SZ) return true;
  return CaptureRegSzText(record);
}

void LogCaptureFailure(const ContentReg& record) {
  std::string rootName;
  if (GetRootKetString(record.RootKey, rootName)) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, RootKey:%s, SubKey:%s, Value:%s",
                rootName.c_str(), record.SubKey.c_str(), record.ValueName.c_str());
  } else {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, GetRootKetString Failed");
  }
}

}  // namespace

bool NewRegValue(ContentReg& record, HKEY root, const std::string& keyPath,
                 const std::string& valueName) {
  record.Kind = ContentKindValue;
  record.RootKey = RootKeyValue(root);
  record.SubKey = keyPath;
  RegistryKey key;
  // The path is opened as reported; only the stored copy loses its
  // trailing backslashes.
  const LONG openResult = key.Open(root, record.SubKey, KEY_READ);
  record.ValueName = valueName;
  mbcs::TrimTrailingBackslashes(record.SubKey);
  if (record.ValueName == "@") record.ValueName.clear();

  bool captured = false;
  if (openResult != ERROR_SUCCESS) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, 1, %d", static_cast<int>(openResult));
  } else {
    try {
      captured = CaptureOpenValue(record, key);
    } catch (const std::bad_alloc&) {
      captured = false;
    }
  }
  if (!captured) LogCaptureFailure(record);
  return captured;
}
