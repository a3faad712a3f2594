// The text of "QuillanCli show" for any content file (read in Latin-1 when
// it is in the code-page form): the records the reader keeps, formatted as
// a registry file that "regedit /s" imports, REGEDIT4 when the code page
// holds them and version 5 otherwise. The text must say what the records
// hold and nothing else, whatever their names and data carry, because
// whoever reads or imports it trusts it. So the text is parsed back here
// the way the registry editor reads a registry file (lines; characters
// whole; \ escapes the next character inside quotes; the string types' hex
// data in the code page under REGEDIT4, in UTF-16 under version 5) and
// must give back exactly the records it was made from. A record the format
// cannot hold must not appear as a key or a value at all.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "ContentReg.h"
#include "ContentRegFile.h"
#include "FuzzCheck.h"
#include "MbcsText.h"
#include "RegFileText.h"
#include "RegistryStringData.h"
#include "UnicodeText.h"

namespace {

const Latin1Text kLatin1;

struct Entry {
  bool isValue = false;
  std::string key;  // root name and path as the [..] line holds them
  std::string name;
  std::uint32_t type = 0;
  std::string data;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  Require(start == text.size(), "the text ends with a line end");
  return lines;
}

// A quoted text starting at pos (on the opening quote); on success pos is
// after the closing quote.
bool ParseQuoted(const std::string& line, std::size_t& pos, std::string& text) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  text.clear();
  while (pos < line.size()) {
    const std::size_t length = mbcs::CharLength(line, pos);
    if (length == 1 && line[pos] == '"') {
      ++pos;
      return true;
    }
    if (length == 1 && line[pos] == '\\') {
      ++pos;
      if (pos >= line.size()) return false;
      const std::size_t escaped = mbcs::CharLength(line, pos);
      text.append(line, pos, escaped);
      pos += escaped;
      continue;
    }
    text.append(line, pos, length);
    pos += length;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHexNumber(const std::string& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    if (HexDigit(c) < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(HexDigit(c));
  }
  return true;
}

bool ParseData(const std::string& text, RegFileFormat format, Entry& entry) {
  std::size_t pos = 0;
  if (!text.empty() && text[0] == '"') {
    std::string value;
    if (!ParseQuoted(text, pos, value) || pos != text.size()) return false;
    entry.type = kContentRegSz;
    entry.data = value + '\0';
    return true;
  }
  if (text.compare(0, 6, "dword:") == 0) {
    std::uint32_t value = 0;
    if (text.size() != 14 || !ParseHexNumber(text.substr(6), value)) return false;
    entry.type = 4;
    for (int i = 0; i < 4; ++i) entry.data += static_cast<char>((value >> (8 * i)) & 0xFF);
    return true;
  }
  const std::size_t close = text.find("):");
  if (text.compare(0, 4, "hex(") != 0 || close == std::string::npos ||
      !ParseHexNumber(text.substr(4, close - 4), entry.type)) {
    return false;
  }
  const std::string bytes = text.substr(close + 2);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    if (i + 2 > bytes.size() || HexDigit(bytes[i]) < 0 || HexDigit(bytes[i + 1]) < 0) return false;
    if (i + 2 < bytes.size() && bytes[i + 2] != ',') return false;
    if (i + 2 < bytes.size() && i + 3 == bytes.size()) return false;  // trailing comma
    entry.data += static_cast<char>(HexDigit(bytes[i]) * 16 + HexDigit(bytes[i + 1]));
  }
  if (IsStringType(entry.type)) {
    entry.data = format == RegFileFormat::Version5
                     ? text::Utf8FromUtf16Le(reinterpret_cast<const unsigned char*>(entry.data.data()),
                                             entry.data.size())
                     : kLatin1.ToUtf8(entry.data);
  }
  return true;
}

std::vector<Entry> ParseRegFile(const std::string& text, RegFileFormat format) {
  const std::vector<std::string> lines = Lines(text);
  Require(!lines.empty() && lines[0] == (format == RegFileFormat::Regedit4
                                             ? "REGEDIT4"
                                             : "Windows Registry Editor Version 5.00"),
          "the text starts with its format's header");
  std::vector<Entry> entries;
  std::string key;
  bool haveKey = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      Require(line.back() == ']' && mbcs::CharLength(line, line.size() - 1) == 1,
              "a key line ends with ]");
      key = line.substr(1, line.size() - 2);
      haveKey = true;
      Entry entry;
      entry.key = key;
      entries.push_back(entry);
      continue;
    }
    Require(haveKey, "a value line comes after a key line");
    Entry entry;
    entry.isValue = true;
    entry.key = key;
    std::size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else {
      Require(ParseQuoted(line, pos, entry.name), "a value name is one quoted text");
      Require(!entry.name.empty(), "a quoted value name is not empty");
    }
    Require(pos < line.size() && line[pos] == '=', "a value name is followed by =");
    Require(ParseData(line.substr(pos + 1), format, entry),
            "value data is a quoted text, dword or hex");
    // REGEDIT4 goes out in the code page: every line it shows is exact.
    std::string bytes;
    Require(format == RegFileFormat::Version5 || kLatin1.FromUtf8(line, bytes),
            "a REGEDIT4 line has an exact spelling in the code page");
    entries.push_back(entry);
  }
  return entries;
}

std::string RootText(std::uint32_t root) {
  std::string name;
  return GetRootKetString(root, name) ? name : std::string();
}

// The key line's text for a record: the root's name, then the key path.
bool KeyMatches(const std::string& keyText, const ContentReg& record) {
  const std::size_t slash = mbcs::FindNextBackslash(keyText);
  const std::string root = keyText.substr(0, slash);
  const std::string path = slash == std::string::npos ? std::string() : keyText.substr(slash + 1);
  const std::string known = RootText(record.RootKey);
  return (known.empty() || root == known) && path == record.SubKey;
}

std::string ShownData(const ContentReg& record) {
  const std::string data(record.Data.begin(), record.Data.end());
  if (record.ValueType != kContentRegSz) return data;
  return data.substr(0, data.find('\0')) + '\0';
}

void CheckTextGivesBackTheRecords(const std::vector<std::unique_ptr<ContentReg>>& records,
                                  const std::string& text, RegFileFormat format) {
  const std::vector<Entry> entries = ParseRegFile(text, format);
  // Every record the format can hold, and nothing else: key lines in the
  // order of the records' keys (one line for a run of records under the
  // same key), value lines one for one with the value records.
  std::vector<const ContentReg*> shown;
  for (const auto& record : records) {
    if (record->Kind != ContentKindKey && record->Kind != ContentKindValue) continue;
    if (!FitsOnARegFileLine(record->SubKey) || !FitsOnARegFileLine(record->ValueName)) continue;
    shown.push_back(record.get());
  }
  std::size_t entry = 0;
  const ContentReg* previous = nullptr;
  for (const ContentReg* record : shown) {
    const bool sameKey = previous != nullptr && previous->RootKey == record->RootKey &&
                         previous->SubKey == record->SubKey;
    if (!sameKey) {
      Require(entry < entries.size() && !entries[entry].isValue &&
                  KeyMatches(entries[entry].key, *record),
              "a record under a new key brings that key's line");
      ++entry;
    }
    previous = record;
    if (record->Kind != ContentKindValue) continue;
    Require(entry < entries.size() && entries[entry].isValue, "a value record brings a value line");
    const Entry& value = entries[entry++];
    Require(KeyMatches(value.key, *record), "a value line stands under its record's key");
    Require(value.name == record->ValueName, "a value line names the record's value");
    Require(value.type == record->ValueType, "a value line has the record's type");
    Require(value.data == ShownData(*record), "a value line carries the record's data");
  }
  Require(entry == entries.size(), "the text holds nothing but the records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ContentRegFile content;
  // As the show command reads: no restore folder, so data stays as stored.
  content.Read(data, size, kLatin1);
  const RegFileFormat format = RegFileFormatFor(content.Records(), kLatin1);
  const std::string text = FormatRegFile(content.Records(), format, kLatin1);
  CheckTextGivesBackTheRecords(content.Records(), text, format);
  return 0;
}
