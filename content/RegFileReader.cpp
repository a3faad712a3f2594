/*
 * Parses registry-file text into key and value entries the way the registry editor imports it.
 * ReadRegFile turns the bytes into UTF-8, either by their byte-order mark or through the code
 * page, and hands them to ReadRegFileText. That function splits the lines, requires the header on
 * the first non-blank line, and then walks the rest. A bracket line sets the current key; any
 * other line is a value, whose data ParseData decodes after backslash continuations are joined.
 * HexStrings carries the header's format so that hex-coded string data becomes inner UTF-8. A line
 * that fails any step is recorded by its 1-based number and skipped.
 */
#include "RegFileReader.h"

#include <string_view>

#include "ContentRootKey.h"
#include "MbcsText.h"
#include "RegistryStringData.h"
#include "UnicodeText.h"

namespace {

// These are the types the quoted and dword: forms produce; the hex(N): form takes its type from
// the file.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(const std::string& text, std::size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

// Blanks and a comment after the data end a line cleanly.
bool OnlyBlanksOrCommentFrom(const std::string& text, std::size_t pos) {
  pos = SkipBlanks(text, pos);
  return pos == text.size() || text[pos] == ';';
}

// The loop runs while start <= size, so a text ending in \n yields a last empty line and an empty
// text yields one empty line, which keeps index + 1 equal to the file's line number. A trailing \r
// is dropped for \r\n endings.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The match is exact and case-sensitive after surrounding whitespace is trimmed.
bool ParseHeader(std::string line, RegFileFormat& format) {
  mbcs::TrimWhiteSpace(line);
  if (line == "REGEDIT4") {
    format = RegFileFormat::Regedit4;
    return true;
  }
  if (line == "Windows Registry Editor Version 5.00") {
    format = RegFileFormat::Version5;
    return true;
  }
  return false;
}

// How a file's string types keep their hex data.
struct HexStrings {
  RegFileFormat format;
  const CodePageText& codePage;

  // Version 5 data is read as UTF-16 LE, REGEDIT4 data as code-page bytes, and either is replaced
  // by its UTF-8. For example, Version 5 bytes 41 00 00 00 become 'A' and one zero byte.
  void ToInnerForm(std::vector<unsigned char>& data) const {
    if (data.empty()) return;
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    const std::string text = format == RegFileFormat::Version5
                                 ? text::Utf8FromUtf16Le(data.data(), data.size())
                                 : codePage.ToUtf8(bytes);
    data.assign(text.begin(), text.end());
  }
};

// "[ROOT\path]" or "[-ROOT\path]" (the line already starts with [).
bool ParseKeyLine(const std::string& line, RegFileEntry& key) {
  std::size_t close = std::string::npos;
  // The loop steps by whole characters, so a double-byte character's trail byte equal to ] is not
  // taken. The last single-byte ] is kept, so a key name may itself contain ].
  for (std::size_t pos = 0; pos < line.size(); pos += mbcs::CharLength(line, pos)) {
    if (line[pos] == ']' && mbcs::CharLength(line, pos) == 1) close = pos;
  }
  if (close == std::string::npos || !OnlyBlanksOrCommentFrom(line, close + 1)) return false;
  std::string name = line.substr(1, close - 1);
  key.Action = RegFileAction::CreateKey;
  if (!name.empty() && name[0] == '-') {
    key.Action = RegFileAction::DeleteKey;
    name.erase(0, 1);
  }
  // The text before the first backslash is the root name. With no backslash, SubKey is empty and
  // names the root itself. For example, [-HKEY_CURRENT_USER\Software\X\] gives DeleteKey, root
  // HKEY_CURRENT_USER and SubKey Software\X.
  const std::size_t slash = mbcs::FindNextBackslash(name);
  const std::string root = name.substr(0, slash);
  key.SubKey = slash == std::string::npos ? std::string() : name.substr(slash + 1);
  mbcs::TrimBackslashes(key.SubKey);
  // An unknown root name fails the whole line, and the caller skips it.
  return RootKeyFromName(root, RootKeys::All, key.RootKey);
}

// A quoted text from pos (on the opening quote); a backslash takes the
// character after it literally. pos ends after the closing quote.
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
    if (length == 1 && line[pos] == '\\' && pos + 1 < line.size()) ++pos;
    const std::size_t taken = mbcs::CharLength(line, pos);
    text.append(line, pos, taken);
    pos += taken;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// It accepts one to eight hex digits, so the value always fits in 32 bits; a 0x prefix, a sign or
// a blank fails.
bool ParseHexNumber(const std::string& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    if (HexDigit(c) < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(HexDigit(c));
  }
  return true;
}

// Comma-separated two-digit bytes; blanks around them are allowed, a
// trailing comma too (the editor writes one before each line break).
bool ParseHexBytes(const std::string& text, std::vector<unsigned char>& bytes) {
  bytes.clear();
  std::size_t pos = SkipBlanks(text, 0);
  while (pos < text.size() && text[pos] != ';') {
    if (pos + 1 >= text.size() || HexDigit(text[pos]) < 0 || HexDigit(text[pos + 1]) < 0) {
      return false;
    }
    bytes.push_back(static_cast<unsigned char>(HexDigit(text[pos]) * 16 + HexDigit(text[pos + 1])));
    pos = SkipBlanks(text, pos + 2);
    if (pos < text.size() && text[pos] == ',') {
      pos = SkipBlanks(text, pos + 1);
    } else if (!OnlyBlanksOrCommentFrom(text, pos)) {
      return false;
    }
  }
  return true;
}

// The data after "=", with continuation lines already joined.
bool ParseData(const std::string& text, const HexStrings& strings, RegFileEntry& value) {
  std::size_t pos = SkipBlanks(text, 0);
  const std::string data = text.substr(pos);
  // Only a lone - (with blanks or a comment after it) deletes the value; -1 falls through and
  // fails.
  if (!data.empty() && data[0] == '-' && OnlyBlanksOrCommentFrom(data, 1)) {
    value.Action = RegFileAction::DeleteValue;
    return true;
  }
  value.Action = RegFileAction::SetValue;
  // The text keeps its UTF-8 bytes and gets one closing zero, the inner form of REG_SZ.
  if (!data.empty() && data[0] == '"') {
    std::size_t end = 0;
    std::string textValue;
    if (!ParseQuoted(data, end, textValue) || !OnlyBlanksOrCommentFrom(data, end)) return false;
    value.ValueType = kRegSz;
    value.Data.assign(textValue.begin(), textValue.end());
    value.Data.push_back(0);
    return true;
  }
  // The prefixes match in any Latin case; the digits are read from data itself, and HexDigit takes
  // both cases.
  const std::string lower = mbcs::ToLowerLatin(data);
  if (lower.compare(0, 6, "dword:") == 0) {
    // Digits are collected right after dword:, so "dword: 0001" fails on the blank, as do nine or
    // more digits. The number is stored little-endian: dword:00000102 gives bytes 02 01 00 00.
    std::size_t end = 6;
    while (end < data.size() && HexDigit(data[end]) >= 0) ++end;
    std::uint32_t number = 0;
    if (!ParseHexNumber(data.substr(6, end - 6), number) || !OnlyBlanksOrCommentFrom(data, end)) {
      return false;
    }
    value.ValueType = kRegDword;
    value.Data.clear();
    for (int i = 0; i < 4; ++i) value.Data.push_back(static_cast<unsigned char>(number >> (8 * i)));
    return true;
  }
  // hex: is REG_BINARY, so its bytes are kept as given without any string conversion.
  if (lower.compare(0, 4, "hex:") == 0) {
    value.ValueType = kRegBinary;
    return ParseHexBytes(data.substr(4), value.Data);
  }
  // In hex(N):, N is up to eight hex digits. hex(1):, hex(2): and hex(7): are string types, so
  // their bytes are converted to inner UTF-8 according to the file's format.
  const std::size_t close = lower.find("):");
  if (lower.compare(0, 4, "hex(") == 0 && close != std::string::npos &&
      ParseHexNumber(lower.substr(4, close - 4), value.ValueType)) {
    if (!ParseHexBytes(data.substr(close + 2), value.Data)) return false;
    if (IsStringType(value.ValueType)) strings.ToInnerForm(value.Data);
    return true;
  }
  return false;
}

// A hex line ending in a backslash continues on the next line.
bool EndsWithContinuation(std::string line) {
  mbcs::TrimTrailingWhiteSpace(line);
  return !line.empty() && line.back() == '\\' &&
         mbcs::FindLastBackslash(line) == line.size() - 1;
}

}  // namespace

RegFileReadResult ReadRegFile(const unsigned char* bytes, std::size_t size,
                              const CodePageText& codePage) {
  std::string marked;
  if (text::TextAfterByteOrderMark(bytes, size, marked)) {
    // Bytes that are no UTF-8 after a UTF-8 mark become U+FFFD here, as on
    // their way to the registry's UTF-16.
    if (!text::IsUtf8(marked)) marked = text::Utf8FromUtf16(text::Utf16FromUtf8(marked));
    return ReadRegFileText(marked, codePage);
  }
  return ReadRegFileText(
      codePage.ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), size)), codePage);
}

RegFileReadResult ReadRegFileText(const std::string& text, const CodePageText& codePage) {
  RegFileReadResult result;
  const std::vector<std::string> lines = SplitLines(text);
  std::size_t index = 0;
  // Blank lines before the header are allowed. Anything else first leaves the result unrecognised
  // and without entries.
  while (index < lines.size() && lines[index].find_first_not_of(" \t") == std::string::npos) {
    ++index;
  }
  if (index >= lines.size() || !ParseHeader(lines[index], result.Format)) return result;
  result.Recognised = true;
  const HexStrings strings{result.Format, codePage};

  bool haveKey = false;  // values belong to the last key line
  RegFileEntry key;
  for (++index; index < lines.size(); ++index) {
    // The number reported is that of the line where the value starts, even after continuation
    // lines have been consumed.
    const std::size_t lineNumber = index + 1;
    std::string line = lines[index];
    mbcs::TrimLeadingWhiteSpace(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // When a key line fails, haveKey is cleared, so the values under it are skipped rather than
      // attached to the previous key.
      haveKey = ParseKeyLine(line, key);
      if (!haveKey) {
        result.SkippedLines.push_back(lineNumber);
        continue;
      }
      // DeleteKey entries are listed as well; only their values are ignored.
      result.Entries.push_back(key);
      // Values after [-key] are not imported.
      haveKey = key.Action == RegFileAction::CreateKey;
      continue;
    }
    RegFileEntry value;
    std::size_t pos = 0;
    // named becomes false for a line that starts neither with @ nor with a complete quoted name.
    bool named = true;
    if (line[0] == '@') {
      pos = 1;
    } else {
      named = ParseQuoted(line, pos, value.ValueName);
    }
    pos = SkipBlanks(line, pos);
    std::string data = named && pos < line.size() && line[pos] == '=' ? line.substr(pos + 1) : "";
    // The trailing backslash is removed, the next line is appended without its leading blanks, and
    // index advances so that line is not read again. For example, "hex:01,\" followed by "  02"
    // gives "hex:01,02". A skipped value still takes its continuation lines with it.
    while (EndsWithContinuation(data) && index + 1 < lines.size()) {
      mbcs::TrimTrailingWhiteSpace(data);
      data.pop_back();
      std::string next = lines[++index];
      mbcs::TrimLeadingWhiteSpace(next);
      data += next;
    }
    if (!haveKey || !named || pos >= line.size() || line[pos] != '=' ||
        !ParseData(data, strings, value)) {
      result.SkippedLines.push_back(lineNumber);
      continue;
    }
    // Each value takes the root and path of the last accepted key line.
    value.RootKey = key.RootKey;
    value.SubKey = key.SubKey;
    result.Entries.push_back(value);
  }
  return result;
}
