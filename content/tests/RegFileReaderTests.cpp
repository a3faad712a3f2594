/*
 * Tests for the reader of registry-editor files, from raw bytes through ReadRegFile (via
 * ReadBytes) or from text through ReadRegFileText, each with a code page that decodes non-Unicode
 * text. Describe turns a read result into one line per entry, followed by the skipped line
 * numbers, so each case checks the whole outcome with a single string comparison. The last test
 * runs records through RegFileFormatFor, FormatRegFile and RegFileBytes, then reads the bytes back
 * and compares them field by field. Latin-1 serves where text is already given, and the sample GBK
 * where code-page bytes are read.
 */
#include "RegFileReader.h"

#include <gtest/gtest.h>

#include <memory>

#include "CodePageText.h"
#include "ContentReg.h"
#include "RegFileText.h"
#include "SampleGbk.h"
#include "UnicodeText.h"

using namespace std::string_literals;

namespace {

const Latin1Text kLatin1;
const SampleGbk kGbk;

// Adapts a std::string of file bytes, zeros included since the length comes from size(), to
// ReadRegFile's pointer-and-length form.
RegFileReadResult ReadBytes(const std::string& bytes, const CodePageText& codePage) {
  return ReadRegFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), codePage);
}

std::string ToString(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A version 5 file in UTF-16: the FF FE mark, then the text as little-endian units.
std::string Utf16File(const std::string& utf8) {
  const std::vector<unsigned char> units = text::Utf16LeFromUtf8(utf8);
  return "\xFF\xFE"s + std::string(units.begin(), units.end());
}

// Unknown roots print as ? so a wrong root shows up in the description instead of failing
// elsewhere.
std::string RootText(std::uint32_t root) {
  switch (root) {
    case kRootClassesRoot: return "HKCR";
    case kRootCurrentUser: return "HKCU";
    case kRootLocalMachine: return "HKLM";
    case kRootUsers: return "HKU";
    case kRootCurrentConfig: return "HKCC";
  }
  return "?";
}

// Two lowercase digits per byte, high nibble first, no separators: bytes 0A 02 give 0a02.
std::string HexBytes(const std::vector<unsigned char>& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : data) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// One line per entry: what a reader of the journal needs to know.
std::string Describe(const RegFileReadResult& result) {
  std::string text;
  for (const RegFileEntry& e : result.Entries) {
    const std::string where = RootText(e.RootKey) + "\\" + e.SubKey;
    // A default value has an empty name, so its line reads "Key| 1:...".
    switch (e.Action) {
      case RegFileAction::CreateKey: text += "key " + where; break;
      case RegFileAction::DeleteKey: text += "delete-key " + where; break;
      case RegFileAction::DeleteValue: text += "delete " + where + "|" + e.ValueName; break;
      case RegFileAction::SetValue:
        text += "set " + where + "|" + e.ValueName + " " + std::to_string(e.ValueType) + ":" +
                HexBytes(e.Data);
        break;
    }
    text += "\n";
  }
  for (std::size_t line : result.SkippedLines) text += "skipped line " + std::to_string(line) + "\n";
  return text;
}

TEST(RegFileReader, ReadsWhatTheEditorImports) {
  struct Case {
    const char* what;
    std::string text;
    std::string entries;
  };
  const Case kCases[] = {
      {"every data form, CRLF lines, blanks around =",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tool]\r\n"
       "@=\"default\"\r\n"
       "\"Path\" = \"C:\\\\Apps\\\\\\\"q\\\"\"\r\n"
       "\"Count\"=dword:0001020A\r\n"
       "\"Blob\"=hex:00,FF,5c\r\n"
       "\"List\"=hex(7):61,00,00\r\n",
       "key HKCU\\Software\\Tool\n"
       "set HKCU\\Software\\Tool| 1:64656661756c7400\n"
       "set HKCU\\Software\\Tool|Path 1:433a5c417070735c22712200\n"
       "set HKCU\\Software\\Tool|Count 4:0a020100\n"
       "set HKCU\\Software\\Tool|Blob 3:00ff5c\n"
       "set HKCU\\Software\\Tool|List 7:610000\n"},
      {"hex data continued over lines, the version 5 header (UTF-16 strings), every root",
       "Windows Registry Editor Version 5.00\n"
       "[HKEY_LOCAL_MACHINE\\Software\\A\\]\n"
       "\"Multi\"=hex(7):61,00,\\\n  62,00,\\\n  00,00\n"
       "[hkey_classes_root\\.qln]\n[HKEY_USERS\\.DEFAULT\\X]\n[HKEY_CURRENT_CONFIG\\Y]\n",
       "key HKLM\\Software\\A\n"
       "set HKLM\\Software\\A|Multi 7:616200\n"
       "key HKCR\\.qln\nkey HKU\\.DEFAULT\\X\nkey HKCC\\Y\n"},
      {"deletions; values under a deleted key are ignored",
       "REGEDIT4\n[-HKEY_CURRENT_USER\\Software\\Old]\n\"x\"=\"ignored\"\n"
       "[HKEY_CURRENT_USER\\Software\\Keep]\n\"gone\"=-\n@=-\n",
       "delete-key HKCU\\Software\\Old\nkey HKCU\\Software\\Keep\n"
       "delete HKCU\\Software\\Keep|gone\ndelete HKCU\\Software\\Keep|\n"
       "skipped line 3\n"},
      {"comments, an unknown root, a value outside a key, data that cannot be read",
       "REGEDIT4\n\"early\"=\"x\"\n; [HKEY_CURRENT_USER\\Software\\Commented]\n"
       "[HKEY_NOWHERE\\Software\\X]\n\"lost\"=\"x\"\n[HKEY_CURRENT_USER\\Software\\Y] ; note\n"
       "\"bad\"=dword:123456789\n\"bad hex\"=hex:0g\n\"ok\"=hex:\n",
       "key HKCU\\Software\\Y\nset HKCU\\Software\\Y|ok 3:\n"
       "skipped line 2\nskipped line 4\nskipped line 5\nskipped line 7\nskipped line 8\n"},
      {"names and strings in UTF-8",
       "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\한\\表]\n\"😀\"=\"®\"\n",
       "key HKCU\\Software\\한\\表\nset HKCU\\Software\\한\\表|😀 1:c2ae00\n"},
  };
  for (const Case& c : kCases) {
    const RegFileReadResult result = ReadRegFileText(c.text, kLatin1);
    EXPECT_TRUE(result.Recognised) << c.what;
    EXPECT_EQ(Describe(result), c.entries) << c.what;
  }
}

// The file's bytes: the byte-order mark, or its absence, says how its text
// is stored, the header how its string types' hex data are.
TEST(RegFileReader, ReadsEachFormatFromItsBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    RegFileFormat format;
    std::string entries;
  };
  // In REGEDIT4 the hex(7) strings are decoded from the code page into UTF-8 (df5c becomes
  // e9818b), while plain hex: binary keeps its bytes. In UTF-16, the surrogate pair 3d d8 00 de
  // becomes f09f9880, and the odd trailing byte of hex(1) yields nothing, leaving just 41. The
  // UTF-8 file's hex(7) is still UTF-16 because of its version 5 header.
  const Case kCases[] = {
      // 乗 is 81 5C and 運 DF 5C in GBK: a trail byte equal to a backslash
      // must neither escape the closing quote nor split the key path.
      {"REGEDIT4 in GBK, hex strings in GBK",
       "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\\x81\x5C\\\xB1\xED]\r\n"
       "\"\x81\x5C\"=\"\xDF\x5C\"\r\n\"L\"=hex(7):df,5c,00,b1,ed,00,00\r\n\"B\"=hex:df,5c\r\n",
       RegFileFormat::Regedit4,
       "key HKCU\\Software\\乗\\表\nset HKCU\\Software\\乗\\表|乗 1:e9818b00\n"
       "set HKCU\\Software\\乗\\表|L 7:e9818b00e8a1a80000\n"
       "set HKCU\\Software\\乗\\表|B 3:df5c\n"},
      {"version 5 in UTF-16, hex strings in UTF-16",
       Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\한]\r\n"
                 "\"😀\"=\"운\"\r\n\"E\"=hex(2):25,00,41,00,25,00,3d,d8,00,de,00,00\r\n"
                 "\"Odd\"=hex(1):41,00,42\r\n"),
       RegFileFormat::Version5,
       "key HKCU\\Software\\한\nset HKCU\\Software\\한|😀 1:ec9ab400\n"
       "set HKCU\\Software\\한|E 2:254125f09f988000\n"
       "set HKCU\\Software\\한|Odd 1:41\n"},
      {"version 5 in UTF-8 with its mark",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software\\®]\n"
       "@=hex(7):ae,00,00,00,00,00\n",
       RegFileFormat::Version5, "key HKLM\\Software\\®\nset HKLM\\Software\\®| 7:c2ae0000\n"},
  };
  for (const Case& c : kCases) {
    // Every case goes through the sample GBK; only the REGEDIT4 file without a mark is decoded
    // with it.
    const RegFileReadResult result = ReadBytes(c.bytes, kGbk);
    EXPECT_TRUE(result.Recognised) << c.what;
    EXPECT_EQ(result.Format, c.format) << c.what;
    EXPECT_EQ(Describe(result), c.entries) << c.what;
  }
  // After the mark FF FE the text is UTF-16: code-page text there is none.
  EXPECT_FALSE(ReadBytes("\xFF\xFE" "REGEDIT4\n", kGbk).Recognised);
}

TEST(RegFileReader, AFileWithoutAKnownHeaderIsRefusedWhole) {
  for (const char* text : {"", "REGEDIT5\n[HKEY_CURRENT_USER\\Software\\X]\n",
                           "[HKEY_CURRENT_USER\\Software\\X]\n\"v\"=\"x\"\n"}) {
    const RegFileReadResult result = ReadRegFileText(text, kLatin1);
    EXPECT_FALSE(result.Recognised) << text;
    EXPECT_TRUE(result.Entries.empty()) << text;
  }
}

// What QuillanCli show prints is a registry file too: reading it back must
// give exactly the keys and values it was made from.
TEST(RegFileReader, ReadsBackTheShowText) {
  // Builds a record as the capture stores it, with DataSize taken from the data's length.
  auto record = [](std::uint32_t kind, std::uint32_t root, const std::string& key,
                   const std::string& name, std::uint32_t type, const std::string& data) {
    auto r = std::make_unique<ContentReg>();
    r->Kind = kind;
    r->RootKey = root;
    r->SubKey = key;
    r->ValueName = name;
    r->ValueType = type;
    r->Data.assign(data.begin(), data.end());
    r->DataSize = static_cast<std::uint32_t>(data.size());
    return r;
  };
  std::vector<std::unique_ptr<ContentReg>> records;
  // The records stress the writer: a quote and backslash in data and name, CRLF inside a REG_SZ, a
  // one-byte REG_DWORD, and GBK characters whose trail byte is a backslash.
  records.push_back(record(ContentKindKey, kRootCurrentUser, "Software\\乗 Tool", "", 0, ""));
  records.push_back(record(ContentKindValue, kRootCurrentUser, "Software\\乗 Tool", "", 1,
                           "%CIDir%\\\"a\"\\乗\0"s));
  records.push_back(record(ContentKindValue, kRootCurrentUser, "Software\\乗 Tool", "n\\\"乗", 4,
                           std::string("\x01\x02\x03\x04", 4)));
  records.push_back(record(ContentKindValue, kRootLocalMachine, "Software\\T", "multi", 7,
                           std::string("a\0b\0\0", 5)));
  records.push_back(record(ContentKindValue, kRootLocalMachine, "Software\\T", "line", 1,
                           std::string("two\r\nlines\0", 11)));
  records.push_back(record(ContentKindValue, kRootLocalMachine, "Software\\T", "short", 4,
                           std::string("\x07", 1)));
  records.push_back(record(ContentKindValue, kRootLocalMachine, "Software\\T", "運", 2,
                           std::string("%CIDir%\\運\0", 12)));

  // Every text here has a GBK spelling: both formats hold them. Version 5
  // holds any text.
  for (const RegFileFormat format : {RegFileFormat::Regedit4, RegFileFormat::Version5}) {
    // Records grow inside the loop, so Regedit4 must come first. This value holds a combining mark
    // and a character outside GBK, which makes the second pass need Version5.
    if (format == RegFileFormat::Version5) {
      records.push_back(record(ContentKindValue, kRootLocalMachine, "Software\\한", "😀", 7,
                               "e\u0301\0\U00020000\0\0"s));
    }
    ASSERT_EQ(RegFileFormatFor(records, kGbk), format);
    const RegFileReadResult result =
        ReadBytes(ToString(RegFileBytes(FormatRegFile(records, format, kGbk), format, kGbk)), kGbk);
    ASSERT_TRUE(result.Recognised);
    EXPECT_EQ(result.Format, format);
    EXPECT_TRUE(result.SkippedLines.empty());
    std::vector<const RegFileEntry*> values;
    std::vector<std::string> keys;
    for (const RegFileEntry& e : result.Entries) {
      if (e.Action == RegFileAction::SetValue) values.push_back(&e);
      if (e.Action == RegFileAction::CreateKey) keys.push_back(RootText(e.RootKey) + "\\" + e.SubKey);
    }
    // Key lines come in record order; only the first two are checked, because the Version5 pass
    // adds another subkey.
    EXPECT_EQ(keys[0], "HKCU\\Software\\乗 Tool");
    EXPECT_EQ(keys[1], "HKLM\\Software\\T");
    // The first record is a key and every later one a value, so the values must come back one for
    // one, in the same order.
    ASSERT_EQ(values.size(), records.size() - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // i + 1 skips the key record at the front.
      const ContentReg& r = *records[i + 1];
      EXPECT_EQ(values[i]->RootKey, r.RootKey) << i;
      EXPECT_EQ(values[i]->SubKey, r.SubKey) << i;
      EXPECT_EQ(values[i]->ValueName, r.ValueName) << i;
      EXPECT_EQ(values[i]->ValueType, r.ValueType) << i;
      // Data must match byte for byte, so the one-byte REG_DWORD and the CRLF inside the REG_SZ
      // come back exactly as written; hex makes a mismatch readable.
      EXPECT_EQ(HexBytes(values[i]->Data), HexBytes(r.Data)) << i;
    }
  }
}

}  // namespace
