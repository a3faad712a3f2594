/*
 * Turns content registry records into .reg text and that text into file bytes. FormatRegFile walks
 * the records in order. It writes a [key] line whenever the key changes and one name=data line per
 * value. DataText chooses the quoted, dword: or hex(N): form, and StoredString encodes string
 * types for the chosen format. RegFileFormatFor picks REGEDIT4 only when RegFileFitsCodePage finds
 * every written path, name and string spelled exactly in the code page. RegFileBytes then encodes
 * the finished UTF-8 text for that format. Records that Writable rejects are neither written nor
 * checked.
 */
#include "RegFileText.h"

#include <cstdio>
#include <string_view>

#include "MbcsText.h"
#include "RegistryStringData.h"
#include "UnicodeText.h"

namespace {

constexpr std::uint32_t kRegDword = 4;
constexpr char kRegedit4Header[] = "REGEDIT4";
constexpr char kVersion5Header[] = "Windows Registry Editor Version 5.00";

std::string_view View(const std::vector<unsigned char>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A root with no known name is printed as eight upper-case hex digits, for example 0x00001234.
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

// Only key and value records qualify, and only when their path and name fit on one line;
// FormatRegFile counts the rest.
bool Writable(const ContentReg& record) {
  return (record.Kind == ContentKindKey || record.Kind == ContentKindValue) &&
         FitsOnARegFileLine(record.SubKey) && FitsOnARegFileLine(record.ValueName);
}

// The type and bytes are written in lower-case hex on a single line, without continuations. For
// example, type 7 with bytes 61 00 gives hex(7):61,00, and empty data gives hex(7):.
std::string HexData(std::uint32_t type, std::string_view data) {
  char text[32];
  std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(type));
  std::string line = text;
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(text, sizeof text, i == 0 ? "%02x" : ",%02x",
                  static_cast<unsigned char>(data[i]));
    line += text;
  }
  return line;
}

// A string type's data (inner form) as the format stores it.
std::string StoredString(std::string_view data, RegFileFormat format,
                         const CodePageText& codePage) {
  if (format == RegFileFormat::Version5) {
    const std::vector<unsigned char> units = text::Utf16LeFromUtf8(data);
    return std::string(units.begin(), units.end());
  }
  std::string bytes;
  codePage.FromUtf8(data, bytes);
  return bytes;
}

// The REG_SZ text the file shows: the data before its first zero.
std::string ShownText(const ContentReg& record) { return TextBeforeFirstZero(record.Data); }

std::string DataText(const ContentReg& record, RegFileFormat format, const CodePageText& codePage) {
  if (record.ValueType == kContentRegSz) {
    const std::string text = ShownText(record);
    if (FitsOnARegFileLine(text)) return "\"" + EscapeRegText(text) + "\"";
    // Still a string value, written as its bytes with one closing zero.
    return HexData(record.ValueType, StoredString(text + '\0', format, codePage));
  }
  // Only exactly four bytes are read little-endian as a dword. Other sizes of type 4 go out as
  // hex(4):. For example, bytes 02 01 00 00 print dword:00000102.
  if (record.ValueType == kRegDword && record.Data.size() == 4) {
    char text[32];
    const std::uint32_t value = record.Data[0] | (record.Data[1] << 8) | (record.Data[2] << 16) |
                                (static_cast<std::uint32_t>(record.Data[3]) << 24);
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value));
    return text;
  }
  // REG_EXPAND_SZ and REG_MULTI_SZ always go out as hex, in the format's encoding with their zero
  // bytes kept.
  if (IsStringType(record.ValueType)) {
    return HexData(record.ValueType, StoredString(View(record.Data), format, codePage));
  }
  return HexData(record.ValueType, View(record.Data));
}

// True when the code page spells the text exactly; the converted bytes are discarded.
bool Spells(const CodePageText& codePage, std::string_view text) {
  std::string bytes;
  return codePage.FromUtf8(text, bytes);
}

}  // namespace

bool RegFileFitsCodePage(const std::vector<std::unique_ptr<ContentReg>>& records,
                         const CodePageText& codePage) {
  for (const auto& record : records) {
    if (!Writable(*record)) continue;
    if (!Spells(codePage, record->SubKey) || !Spells(codePage, record->ValueName)) return false;
    if (record->Kind != ContentKindValue) continue;
    // For REG_SZ only the shown text counts, since that is all the file holds.
    if (record->ValueType == kContentRegSz && !Spells(codePage, ShownText(*record))) return false;
    if (IsStringType(record->ValueType) && record->ValueType != kContentRegSz &&
        !Spells(codePage, View(record->Data))) {
      return false;
    }
  }
  return true;
}

RegFileFormat RegFileFormatFor(const std::vector<std::unique_ptr<ContentReg>>& records,
                               const CodePageText& codePage) {
  return RegFileFitsCodePage(records, codePage) ? RegFileFormat::Regedit4 : RegFileFormat::Version5;
}

bool FitsOnARegFileLine(const std::string& text) {
  // The three-character set includes the zero byte. The text must also not end on a byte that
  // starts a character and is a lead byte, because the closing quote or bracket would then be read
  // as its trail byte.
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

std::string FormatRegFile(const std::vector<std::unique_ptr<ContentReg>>& records,
                          RegFileFormat format, const CodePageText& codePage) {
  std::string out = format == RegFileFormat::Regedit4 ? kRegedit4Header : kVersion5Header;
  out += "\n";
  // Records of one key that follow each other share a [key] line. If a key comes back after
  // another key, it gets a new line.
  std::string currentKey;
  std::size_t unwritable = 0;
  for (const auto& record : records) {
    if (record->Kind != ContentKindKey && record->Kind != ContentKindValue) continue;
    if (!Writable(*record)) {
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
      // An empty name is written as @, the key's default value.
      const std::string name =
          record->ValueName.empty() ? "@" : "\"" + EscapeRegText(record->ValueName) + "\"";
      out += name + "=" + DataText(*record, format, codePage) + "\n";
    }
  }
  // The count is written as a ; comment, so the reader skips it.
  if (unwritable != 0) {
    out += "\n; 另有 " + std::to_string(unwritable) + " 条记录的键名或值名无法写成注册表文件的一行\n";
  }
  return out;
}

std::vector<unsigned char> RegFileBytes(const std::string& text, RegFileFormat format,
                                        const CodePageText& codePage) {
  if (format == RegFileFormat::Version5) return text::Utf16LeWithByteOrderMark(text);
  std::string bytes;
  codePage.FromUtf8(text, bytes);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}
