#include "RegFileText.h"

#include <cstdio>

#include "MbcsText.h"

namespace {

constexpr std::uint32_t kRegDword = 4;

std::string RootName(std::uint32_t rootKey) {
  if (const char* name = RootKeyName(rootKey, RootKeys::All)) return name;
  char number[16];
  std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(rootKey));
  return number;
}

std::string KeyLine(const ContentReg& record) {
  std::string line = "[" + RootName(record.RootKey);
  if (!record.SubKey.empty()) line += "\\" + record.SubKey;
  return line + "]";
}

std::string HexData(std::uint32_t type, const std::vector<unsigned char>& data) {
  char text[32];
  std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(type));
  std::string line = text;
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(text, sizeof text, i == 0 ? "%02x" : ",%02x", data[i]);
    line += text;
  }
  return line;
}

std::string DataText(const ContentReg& record) {
  if (record.ValueType == kContentRegSz) {
    const std::string text = TextBeforeFirstZero(record.Data);
    if (FitsOnARegFileLine(text)) return "\"" + EscapeRegText(text) + "\"";
    // Still a string value, written as its bytes with one closing zero.
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return HexData(record.ValueType, bytes);
  }
  char text[32];
  if (record.ValueType == kRegDword && record.Data.size() == 4) {
    const std::uint32_t value = record.Data[0] | (record.Data[1] << 8) | (record.Data[2] << 16) |
                                (static_cast<std::uint32_t>(record.Data[3]) << 24);
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value));
    return text;
  }
  return HexData(record.ValueType, record.Data);
}

}  // namespace

bool FitsOnARegFileLine(const std::string& text) {
  if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  if (text.empty()) return true;
  const std::size_t last = text.size() - 1;
  return mbcs::WholeCharPrefixLength(text, last) != last ||
         !mbcs::IsLeadByte(static_cast<unsigned char>(text[last]));
}

std::string EscapeRegText(const std::string& text) {
  std::string escaped;
  for (std::size_t pos = 0; pos < text.size();) {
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
  std::size_t unwritable = 0;
  for (const auto& record : records) {
    if (record->Kind != ContentKindKey && record->Kind != ContentKindValue) continue;
    if (!FitsOnARegFileLine(record->SubKey) || !FitsOnARegFileLine(record->ValueName)) {
      ++unwritable;
      continue;
    }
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
  if (unwritable != 0) {
    out += "\n; 另有 " + std::to_string(unwritable) + " 条记录的键名或值名无法写成注册表文件的一行\n";
  }
  return out;
}
