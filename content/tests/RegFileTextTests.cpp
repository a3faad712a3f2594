#include "RegFileText.h"

#include <gtest/gtest.h>

namespace {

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
  record->Data.assign(data.begin(), data.end());
  record->DataSize = static_cast<std::uint32_t>(data.size());
  return record;
}

TEST(RegFileText, WritesEveryTypeUnderOneKeyLinePerKey) {
  std::vector<std::unique_ptr<ContentReg>> records;
  records.push_back(Key(kRootCurrentUser, "Software\\Vendor"));
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "", 1, std::string("Tool\0", 5)));
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "Path", 1,
                          std::string("%CIDir%\\bin\\\"x\".exe\0\0\0", 22)));
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "Count", 4,
                          std::string("\x03\x02\x01\x00", 4)));
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "Blob", 3,
                          std::string("\x00\xff\x5c", 3)));
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "List", 7,
                          std::string("a\0b\0\0", 5)));
  records.push_back(Value(kRootCurrentUser, "Software\\Vendor", "Short", 4, std::string("\x01", 1)));
  records.push_back(Key(kRootLocalMachine, "Software\\Vendor"));
  records.push_back(Value(kRootLocalMachine, "Software\\Vendor\\Sub", "Ex\"p", 2,
                          std::string("%P%\0", 4)));

  EXPECT_EQ(FormatRegFile(records),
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
  // A string with a line break, and one ending in a lone GBK lead byte
  // (it would swallow the closing quote): their bytes, as hex(1).
  records.push_back(Value(kRootCurrentUser, "Software\\A", "Two", 1, std::string("a\nb\0", 4)));
  records.push_back(Value(kRootCurrentUser, "Software\\A", "Lead", 1, std::string("x\x81\0", 3)));
  // Names that cannot be written are left out and counted.
  records.push_back(Value(kRootCurrentUser, "Software\\A", "bad\rname", 4, std::string(4, '\0')));
  records.push_back(Key(kRootCurrentUser, "Software\\B\x81"));
  EXPECT_EQ(FormatRegFile(records),
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\A]\n"
            "\"Two\"=hex(1):61,0a,62,00\n"
            "\"Lead\"=hex(1):78,81,00\n"
            "\n"
            "; 另有 2 条记录的键名或值名无法写成注册表文件的一行\n");
}

TEST(RegFileText, PlaceholdersAsStoredAndEmptyValuesWithTheirType) {
  // The expandable and multi-string types go out as hex(2) and hex(7) so
  // that regedit keeps their types; every placeholder stays as stored.
  std::vector<std::unique_ptr<ContentReg>> records;
  records.push_back(Value(kRootCurrentUser, "Software\\V", "Sz", 1,
                          std::string("%CIDirSlash%/a;%CIDirDouble%\\\\b\0\0", 33)));
  records.push_back(Value(kRootCurrentUser, "Software\\V", "Env", 2,
                          std::string("%CIDirShort%\0", 13)));
  records.push_back(Value(kRootCurrentUser, "Software\\V", "List", 7,
                          std::string("%CIDir%\0\0", 9)));
  records.push_back(Value(kRootCurrentUser, "Software\\V", "Flag", 1, ""));
  records.push_back(Value(kRootCurrentUser, "Software\\V", "Mark", 4, ""));
  records.push_back(Value(kRootCurrentUser, "Software\\V", "None", 0, ""));
  EXPECT_EQ(FormatRegFile(records),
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

TEST(RegFileText, EmptyContentIsTheHeaderAlone) {
  EXPECT_EQ(FormatRegFile({}), "REGEDIT4\n");
}

TEST(RegFileText, EscapesOnlyRealBackslashesNotTrailBytes) {
  // 0x5C is the trail byte of several GBK characters, for example 0x815C.
  const std::string withTrail = "\x81\x5C\\\"";
  EXPECT_EQ(EscapeRegText(withTrail), "\x81\x5C\\\\\\\"");
  EXPECT_EQ(EscapeRegText("C:\\中文 目录"), "C:\\\\中文 目录");
}

}  // namespace
