#include "RegFileReader.h"

#include <gtest/gtest.h>

#include <memory>

#include "ContentReg.h"
#include "RegFileText.h"

namespace {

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
      {"hex data continued over lines, the version 5 header, every root",
       "Windows Registry Editor Version 5.00\n"
       "[HKEY_LOCAL_MACHINE\\Software\\A\\]\n"
       "\"Multi\"=hex(7):61,00,\\\n  62,00,\\\n  00,00\n"
       "[hkey_classes_root\\.qln]\n[HKEY_USERS\\.DEFAULT\\X]\n[HKEY_CURRENT_CONFIG\\Y]\n",
       "key HKLM\\Software\\A\n"
       "set HKLM\\Software\\A|Multi 7:610062000000\n"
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
      // 乗 is 81 5C and 表 is B1 ED: a trail byte equal to a backslash must
      // neither escape the closing quote nor split the key path.
      {"double-byte names whose trail byte is a backslash",
       "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\乗\\表]\n\"乗\"=\"乗\"\n",
       "key HKCU\\Software\\乗\\表\nset HKCU\\Software\\乗\\表|乗 1:815c00\n"},
  };
  for (const Case& c : kCases) {
    const RegFileReadResult result = ReadRegFileText(c.text);
    EXPECT_TRUE(result.Recognised) << c.what;
    EXPECT_EQ(Describe(result), c.entries) << c.what;
  }
}

TEST(RegFileReader, AFileWithoutAKnownHeaderIsRefusedWhole) {
  for (const char* text : {"", "REGEDIT5\n[HKEY_CURRENT_USER\\Software\\X]\n",
                           "[HKEY_CURRENT_USER\\Software\\X]\n\"v\"=\"x\"\n"}) {
    const RegFileReadResult result = ReadRegFileText(text);
    EXPECT_FALSE(result.Recognised) << text;
    EXPECT_TRUE(result.Entries.empty()) << text;
  }
}

// What QuillanCli show prints is a registry file too: reading it back must
// give exactly the keys and values it was made from.
TEST(RegFileReader, ReadsBackTheShowText) {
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
  records.push_back(record(ContentKindKey, kRootCurrentUser, "Software\\乗 Tool", "", 0, ""));
  records.push_back(record(ContentKindValue, kRootCurrentUser, "Software\\乗 Tool", "", 1,
                           std::string("%CIDir%\\\"a\"\\乗\0", 15)));
  records.push_back(record(ContentKindValue, kRootCurrentUser, "Software\\乗 Tool", "n\\\"乗", 4,
                           std::string("\x01\x02\x03\x04", 4)));
  records.push_back(record(ContentKindValue, kRootLocalMachine, "Software\\T", "multi", 7,
                           std::string("a\0b\0\0", 5)));
  records.push_back(record(ContentKindValue, kRootLocalMachine, "Software\\T", "line", 1,
                           std::string("two\r\nlines\0", 11)));
  records.push_back(record(ContentKindValue, kRootLocalMachine, "Software\\T", "short", 4,
                           std::string("\x07", 1)));

  const RegFileReadResult result = ReadRegFileText(FormatRegFile(records));
  ASSERT_TRUE(result.Recognised);
  EXPECT_TRUE(result.SkippedLines.empty());
  std::vector<const RegFileEntry*> values;
  std::vector<std::string> keys;
  for (const RegFileEntry& e : result.Entries) {
    if (e.Action == RegFileAction::SetValue) values.push_back(&e);
    if (e.Action == RegFileAction::CreateKey) keys.push_back(RootText(e.RootKey) + "\\" + e.SubKey);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"HKCU\\Software\\乗 Tool", "HKLM\\Software\\T"}));
  ASSERT_EQ(values.size(), records.size() - 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ContentReg& r = *records[i + 1];
    EXPECT_EQ(values[i]->RootKey, r.RootKey) << i;
    EXPECT_EQ(values[i]->SubKey, r.SubKey) << i;
    EXPECT_EQ(values[i]->ValueName, r.ValueName) << i;
    EXPECT_EQ(values[i]->ValueType, r.ValueType) << i;
    EXPECT_EQ(HexBytes(values[i]->Data), HexBytes(r.Data)) << i;
  }
}

}  // namespace
