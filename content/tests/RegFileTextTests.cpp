/*
 * Checks the text of registry files built from content records. FormatRegFile writes a header, one
 * bracketed line per key path and one line per value: strings are quoted and escaped, and other
 * types go out as dword or hex(n) bytes. Key and Value build records for a root and a path.
 * Further tests cover escaping, the choice between REGEDIT4 and version 5 by whether the shown
 * text fits a code page, the encoding inside string hex data, and the file's final bytes in each
 * format.
 */
#include "RegFileText.h"

#include <gtest/gtest.h>

#include "SampleGbk.h"

using namespace std::string_literals;

namespace {

// The code page Regedit4 uses when a test names none.
const Latin1Text kLatin1;
// Spells only the few characters in SampleGbk, some with a trail byte of 0x5C, so code-page
// results can be checked without system code pages.
const SampleGbk kGbk;

std::string Regedit4(const std::vector<std::unique_ptr<ContentReg>>& records,
                     const CodePageText& codePage = kLatin1) {
  return FormatRegFile(records, RegFileFormat::Regedit4, codePage);
}

// Value starts from this record and then changes Kind, so key and value records fill root and path
// the same way.
std::unique_ptr<ContentReg> Key(std::uint32_t root, const std::string& path) {
  auto record = std::make_unique<ContentReg>();
  record->Kind = ContentKindKey;
  record->RootKey = root;
  record->SubKey = path;
  return record;
}

std::unique_ptr<ContentReg> Value(std::uint32_t root, const std::string& path,
                                  const std::string& name, std::uint32_t type,
                                  const std::string& data) {
  auto record = Key(root, path);
  record->Kind = ContentKindValue;
  record->ValueName = name;
  record->ValueType = type;
  // Data gets the bytes exactly as given, embedded zeros and terminators included, and DataSize
  // their count; the tests rely on this for terminators, short DWORDs and empty data.
  record->Data.assign(data.begin(), data.end());
  record->DataSize = static_cast<std::uint32_t>(data.size());
  return record;
}

TEST(RegFileText, WritesEveryTypeUnderOneKeyLinePerKey) {
  std::vector<std::unique_ptr<ContentReg>> records;
  records.push_back(Key(kRootCurrentUser, "Software\\Vendor"));
  // The REG_SZ terminator does not appear in the quoted text, and the empty name is written as @.
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "", 1, std::string("Tool\0", 5)));
  // Twenty-two bytes, the text and three zeros: the output stops at the first zero, and each
  // backslash and quote gets a backslash before it.
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "Path", 1,
                          std::string("%CIDir%\\bin\\\"x\".exe\0\0\0", 22)));
  // The DWORD bytes 03 02 01 00 are read little-endian, giving dword:00010203.
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "Count", 4,
                          std::string("\x03\x02\x01\x00", 4)));
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "Blob", 3,
                          std::string("\x00\xff\x5c", 3)));
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "List", 7,
                          std::string("a\0b\0\0", 5)));
  // One byte cannot be written as dword:, so it goes out as hex(4):01.
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "Short", 4, std::string("\x01", 1)));
  records.push_back(Key(kRootLocalMachine, "Software\\Vendor"));
  // This path has no key record of its own but still gets its own bracket line, after the one for
  // the empty Local Machine key.
  records.push_back(Value(kRootLocalMachine, "Software\\Vendor\\Sub", "Ex\"p", 2,
                          std::string("%P%\0", 4)));

  // Each key line follows an empty line, and values follow their key line directly.
  EXPECT_EQ(Regedit4(records),
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Vendor]\n"
            "@=\"Tool\"\n"
            "\"Path\"=\"%CIDir%\\\\bin\\\\\\\"x\\\".exe\"\n"
            "\"Count\"=dword:00010203\n"
            "\"Blob\"=hex(3):00,ff,5c\n"
            "\"List\"=hex(7):61,00,62,00,00\n"
            "\"Short\"=hex(4):01\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Vendor]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Sub]\n"
            "\"Ex\\\"p\"=hex(2):25,50,25,00\n");
}

TEST(RegFileText, TextsThatCannotStandOnOneLineAreNeverPassedOffAsOthers) {
  std::vector<std::unique_ptr<ContentReg>> records;
  // A string with a line break: its bytes, as hex(1).
  records.push_back(Value(kRootCurrentUser, "Software\\A", "Two", 1, std::string("a\nb\0", 4)));
  // Names that cannot be written are left out and counted: a line break,
  // an unfinished character (it would swallow the closing bracket).
  records.push_back(Value(kRootCurrentUser, "Software\\A", "bad\rname", 4, std::string(4, '\0')));
  // 0xE9 starts a three-byte UTF-8 character with nothing after it; this key is the second record
  // left out and counted.
  records.push_back(Key(kRootCurrentUser, "Software\\B\xE9"));
  // No bracket line appears for the bad key, and the closing comment line reports the two records
  // left out.
  EXPECT_EQ(Regedit4(records),
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\A]\n"
            "\"Two\"=hex(1):61,0a,62,00\n"
            "\n"
            "; 另有 2 条记录的键名或值名无法写成注册表文件的一行\n");
}

TEST(RegFileText, PlaceholdersAsStoredAndEmptyValuesWithTheirType) {
  // The expandable and multi-string types go out as hex(2) and hex(7) so
  // that regedit keeps their types; every placeholder stays as stored.
  std::vector<std::unique_ptr<ContentReg>> records;
  // 33 bytes, placeholders and doubled backslashes as stored; escaping doubles each backslash
  // again in the output.
  records.push_back(Value(kRootCurrentUser, "Software\\V", "Sz", 1,
                          std::string("%CIDirSlash%/a;%CIDirDouble%\\\\b\0\0", 33)));
  records.push_back(Value(kRootCurrentUser, "Software\\V", "Env", 2,
                          std::string("%CIDirShort%\0", 13)));
  records.push_back(Value(kRootCurrentUser, "Software\\V", "List", 7,
                          std::string("%CIDir%\0\0", 9)));
  // Empty data: REG_SZ writes an empty quoted string, while DWORD and type 0 write their hex type
  // with no bytes.
  records.push_back(Value(kRootCurrentUser, "Software\\V", "Flag", 1, ""));
  records.push_back(Value(kRootCurrentUser, "Software\\V", "Mark", 4, ""));
  records.push_back(Value(kRootCurrentUser, "Software\\V", "None", 0, ""));
  EXPECT_EQ(Regedit4(records),
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\V]\n"
            "\"Sz\"=\"%CIDirSlash%/a;%CIDirDouble%\\\\\\\\b\"\n"
            "\"Env\"=hex(2):25,43,49,44,69,72,53,68,6f,72,74,25,00\n"
            "\"List\"=hex(7):25,43,49,44,69,72,25,00,00\n"
            "\"Flag\"=\"\"\n"
            "\"Mark\"=hex(4):\n"
            "\"None\"=hex(0):\n");
}

// With no records nothing follows the header, not even the empty line that comes before a key
// line.
TEST(RegFileText, EmptyContentIsTheHeaderAlone) {
  EXPECT_EQ(Regedit4({}), "REGEDIT4\n");
  EXPECT_EQ(FormatRegFile({}, RegFileFormat::Version5, kLatin1),
            "Windows Registry Editor Version 5.00\n");
}

TEST(RegFileText, EscapesOnlyBackslashesAndQuotes) {
  // Only backslash and quote get a backslash; multibyte characters pass through unchanged.
  EXPECT_EQ(EscapeRegText("運\\\""), "運\\\\\\\"");
  EXPECT_EQ(EscapeRegText("C:\\中文 目录"), "C:\\\\中文 目录");
}

// REGEDIT4 keeps the earlier builds' text wherever the code page spells
// everything it shows; anything else takes version 5.
TEST(RegFileText, TheFormatIsRegedit4WhenEverythingShownFitsTheCodePage) {
  struct Case {
    const char* what;
    std::unique_ptr<ContentReg> record;
    RegFileFormat format;
  };
  // Characters outside SampleGbk in a key path, a value name, a REG_SZ text or one string of a
  // REG_MULTI_SZ force version 5. Bytes after a REG_SZ terminator, REG_BINARY data and a name left
  // out for its line break do not count.
  Case cases[] = {
      {"GBK names and strings", Value(kRootCurrentUser, "Software\\運", "表", 7, "中文\0運\0\0"s),
       RegFileFormat::Regedit4},
      {"a key path", Key(kRootCurrentUser, "Software\\한"), RegFileFormat::Version5},
      {"a value name", Value(kRootCurrentUser, "S", "®", 4, "\1\0\0\0"s), RegFileFormat::Version5},
      {"a REG_SZ text", Value(kRootCurrentUser, "S", "v", 1, "😀\0"s), RegFileFormat::Version5},
      {"REG_SZ bytes after the text are not shown", Value(kRootCurrentUser, "S", "v", 1, "a\0😀"s),
       RegFileFormat::Regedit4},
      {"a REG_MULTI_SZ string", Value(kRootCurrentUser, "S", "v", 7, "a\0e\u0301\0\0"s),
       RegFileFormat::Version5},
      {"REG_BINARY is bytes", Value(kRootCurrentUser, "S", "v", 3, "\xED\x95\x9C"s),
       RegFileFormat::Regedit4},
      {"a name the text leaves out", Value(kRootCurrentUser, "S", "한\n", 4, "\1\0\0\0"s),
       RegFileFormat::Regedit4},
  };
  for (Case& c : cases) {
    std::vector<std::unique_ptr<ContentReg>> records;
    // This key's character has a GBK spelling, so on its own it keeps REGEDIT4; only the case's
    // record decides the result.
    records.push_back(Key(kRootCurrentUser, "Software\\乗"));
    records.push_back(std::move(c.record));
    EXPECT_EQ(RegFileFormatFor(records, kGbk), c.format) << c.what;
    // RegFileFitsCodePage must agree with the format choice: it holds exactly when REGEDIT4 is
    // chosen.
    EXPECT_EQ(RegFileFitsCodePage(records, kGbk), c.format == RegFileFormat::Regedit4) << c.what;
  }
}

// In REGEDIT4, string hex data is the code page's bytes (df,5c for 運); in version 5 it is UTF-16
// LE (4b,90, and a zero after each ASCII byte). REG_BINARY stays as stored in both.
TEST(RegFileText, StringHexDataIsInTheFormatsEncoding) {
  std::vector<std::unique_ptr<ContentReg>> records;
  records.push_back(Value(kRootCurrentUser, "Software\\運", "E", 2, "%P%\\運\0"s));
  records.push_back(Value(kRootCurrentUser, "Software\\運", "L", 7, "表\0\0"s));
  // The line break forces hex(1), and those bytes are still converted to the format's encoding.
  records.push_back(Value(kRootCurrentUser, "Software\\運", "S", 1, "a\n運\0"s));
  records.push_back(Value(kRootCurrentUser, "Software\\運", "B", 3, "運"s));
  EXPECT_EQ(Regedit4(records, kGbk),
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\運]\n"
            "\"E\"=hex(2):25,50,25,5c,df,5c,00\n"
            "\"L\"=hex(7):b1,ed,00,00\n"
            "\"S\"=hex(1):61,0a,df,5c,00\n"
            "\"B\"=hex(3):e9,81,8b\n");
  EXPECT_EQ(FormatRegFile(records, RegFileFormat::Version5, kGbk),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\運]\n"
            "\"E\"=hex(2):25,00,50,00,25,00,5c,00,4b,90,00,00\n"
            "\"L\"=hex(7):68,88,00,00,00,00\n"
            "\"S\"=hex(1):61,00,0a,00,4b,90,00,00\n"
            "\"B\"=hex(3):e9,81,8b\n");
}

TEST(RegFileText, FileBytesAreTheCodePageOrUtf16AfterItsMark) {
  const std::string text = "REGEDIT4\n\"運\"=\"😀\"\n";
  const std::vector<unsigned char> regedit4 = RegFileBytes(text, RegFileFormat::Regedit4, kGbk);
  // A character the code page cannot spell becomes ?.
  EXPECT_EQ(std::string(regedit4.begin(), regedit4.end()), "REGEDIT4\n\"\xDF\x5C\"=\"?\"\n");
  const std::vector<unsigned char> version5 = RegFileBytes("V\n한", RegFileFormat::Version5, kGbk);
  // Version 5 starts with the bytes FF FE, then each character in UTF-16 LE.
  EXPECT_EQ(std::string(version5.begin(), version5.end()), "\xFF\xFEV\0\n\0\x5C\xD5"s);
}

}  // namespace
