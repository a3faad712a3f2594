/*
 * Turns registry content records into REGEDIT4 text: a [root\subkey] line for each run of records
 * on the same key, then a name=data line for each value record, with strings, dwords and other
 * data each in their own form.
 */
#include "RegFileText.h"

#include <cstdio>

#include "MbcsText.h"

namespace {

constexpr std::uint32_t kRegDword = 4;

std::string RootName(std::uint32_t rootKey) {
  std::string name;
  // A root GetRootKetString does not name falls back to HKEY_USERS, or to its number: 0x1234 gives
  // 0x00001234.
  if (GetRootKetString(rootKey, name)) return name;
  if (rootKey == kRootUsers) return "HKEY_USERS";
  char number[16];
  std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(rootKey));
  return number;
}

std::string KeyLine(const ContentReg& record) {
  std::string line = "[" + RootName(record.RootKey);
  if (!record.SubKey.empty()) line += "\\" + record.SubKey;
  return line + "]";
}

std::string DataText(const ContentReg& record) {
  if (record.ValueType == kContentRegSz) {
    return "\"" + EscapeRegText(TextBeforeFirstZero(record.Data)) + "\"";
  }
  char text[32];
  // Only four-byte dword data is read, little-endian: bytes 78 56 34 12 give dword:12345678; any
  // other size falls through to hex.
  if (record.ValueType == kRegDword && record.Data.size() == 4) {
    const std::uint32_t value = record.Data[0] | (record.Data[1] << 8) | (record.Data[2] << 16) |
                                (static_cast<std::uint32_t>(record.Data[3]) << 24);
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value));
    return text;
  }
  // Type 3 with bytes 01 02 gives hex(3):01,02; no data gives hex(3): alone.
  std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(record.ValueType));
  std::string line = text;
  for (std::size_t i = 0; i < record.Data.size(); ++i) {
    std::snprintf(text, sizeof text, i == 0 ? "%02x" : ",%02x", record.Data[i]);
    line += text;
  }
  return line;
}

}  // namespace

std::string EscapeRegText(const std::string& text) {
  std::string escaped;
  for (std::size_t pos = 0; pos < text.size();) {
    // Steps a whole character at a time, so a later byte of a multibyte character is not taken for
    // a backslash or quote.
    const std::size_t length = mbcs::CharLength(text, pos);
    if (length == 1 && (text[pos] == '\\' || text[pos] == '"')) escaped += '\\';
    escaped.append(text, pos, length);
    pos += length;
  }
  return escaped;
}

std::string FormatRegFile(const std::vector<std::unique_ptr<ContentReg>>& records) {
  std::string out = "REGEDIT4\n";
  std::string currentKey;
  for (const auto& record : records) {
    // Records of any other kind are left out of the file.
    if (record->Kind != ContentKindKey && record->Kind != ContentKindValue) continue;
    const std::string keyLine = KeyLine(*record);
    // Key records and the values that follow them share one [key] line.
    if (keyLine != currentKey) {
      out += "\n" + keyLine + "\n";
      currentKey = keyLine;
    }
    if (record->Kind == ContentKindValue) {
      const std::string name =
          record->ValueName.empty() ? "@" : "\"" + EscapeRegText(record->ValueName) + "\"";
      out += name + "=" + DataText(*record) + "\n";
    }
  }
  return out;
}
