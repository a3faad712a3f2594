/*
 * Fills a value record from the live registry. NewRegValue sets the record's kind, root, key and
 * value name, then opens the key and passes it to CaptureOpenValue. CaptureOpenValue reads the
 * data and replaces the install directory with its placeholder. A failed open, a failed read or
 * running out of memory returns false, with a log line naming the key and value.
 */
#include "ValueCapture.h"

#include <new>
#include <vector>

#include "DailyLog.h"
#include "MbcsText.h"
#include "RegistryKey.h"
#include "WideText.h"

namespace {

// The query uses record.ValueName, so NewRegValue must turn "@" into the empty name before calling
// this. On error the data is emptied, so a failed record carries none of it.
bool CaptureOpenValue(ContentReg& record, const RegistryKey& key) {
  DWORD type = 0;
  const LONG result = key.QueryValue(record.ValueName, type, record.Data);
  if (result != ERROR_SUCCESS) {
    QUILLAN_LOG(LogError, "ContentReg::NewRegValue, 2, %d", static_cast<int>(result));
    record.Data.clear();
    record.DataSize = 0;
    return false;
  }
  // A value without data, or an empty string, is kept with its type: an
  // application may test for the value's presence alone.
  record.ValueType = type;
  // DataSize is taken after the placeholders go in, because the replacement can change the data's
  // length.
  PutCIDirInData(record.ValueType, record.Data,
                 SpellingsOf(record.Directory, record.ShortDirectory), SystemCodePage());
  record.DataSize = static_cast<std::uint32_t>(record.Data.size());
  return true;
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
  // "@" names the default value. It is cleared after the open and before the query.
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
