// The package's content file: collecting records, saving KelpReg.fcr in
// the form that holds them with its code-page record, and loading it in
// the code page it was written in.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ContentFileStore.h"
#include "ContentRegFile.h"
#include "FileSystem.h"
#include "PathJoin.h"
#include "TempFolder.h"
#include "UniqueHandle.h"
#include "WideText.h"

using namespace std::string_literals;

namespace {

std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// What the capture does with a reported key and value.
bool AddRegKey(ContentRegFile& file, HKEY root, const std::string& keyPath) {
  std::unique_ptr<ContentReg> record = file.MakeRecord();
  record->Kind = ContentKindKey;
  record->RootKey = RootKeyValue(root);
  record->SubKey = keyPath;
  return file.AddRecord(std::move(record));
}

// A value record as the capture makes it (capture/ValueCapture.h, tested
// there): the data already holds its placeholders.
bool AddRegValue(ContentRegFile& file, HKEY root, const std::string& keyPath,
                 const std::string& valueName, std::uint32_t type, const std::string& data) {
  std::unique_ptr<ContentReg> record = file.MakeRecord();
  record->Kind = ContentKindValue;
  record->RootKey = RootKeyValue(root);
  record->SubKey = keyPath;
  record->ValueName = valueName;
  record->ValueType = type;
  record->Data.assign(data.begin(), data.end());
  record->DataSize = static_cast<std::uint32_t>(data.size());
  return file.AddRecord(std::move(record));
}

}  // namespace

TEST(ContentRegFileSave, SetDirectoryTrimsAndSaveCreatesTheRegistryFolder) {
  TempFolder temp("fcrdir");
  ContentRegFile file;
  file.SetDirectory("  " + temp.Path() + "\\\\ ");
  EXPECT_EQ(file.Directory(), temp.Path());
  const std::string path = ContentFilePath(temp.Path() + "\\");
  EXPECT_EQ(path, temp.Path() + "\\KelpRegSystem32\\Registry\\KelpReg.fcr");
  EXPECT_EQ(SaveContentFile(file, path), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(path), std::string(4, '\0'));
  // The code page its texts are in goes beside it.
  EXPECT_EQ(CodePageRecordPath(path), temp.Path() + "\\KelpRegSystem32\\Registry\\KelpReg.codepage");
  EXPECT_EQ(ReadWholeFile(CodePageRecordPath(path)), std::to_string(GetACP()));
}

TEST(ContentRegFileSave, SavesKeysAndValuesInAddOrderByteForByte) {
  TempFolder temp("fcrsave");
  const std::string installDir = temp.Path() + "\\App";
  const std::string path = "Software\\Quillan\\fcrsave";
  const std::string exeData("%CIDir%\\app.exe\0", 16);
  const std::string exe = exeData + std::string(installDir.size() + 9 - exeData.size(), '\0');
  ContentRegFile file;
  file.SetDirectory(installDir);
  EXPECT_TRUE(AddRegKey(file, HKEY_CURRENT_USER, "Software\\Foo"));
  EXPECT_TRUE(AddRegValue(file, HKEY_CURRENT_USER, path, "Exe", REG_SZ, exe));
  EXPECT_TRUE(AddRegValue(file, HKEY_CURRENT_USER, path, "Count", REG_DWORD,
                          std::string("\x78\x56\x34\x12", 4)));
  EXPECT_TRUE(AddRegKey(file, HKEY_LOCAL_MACHINE, "Software\\Bar\\"));
  ASSERT_EQ(file.Records().size(), 4u);
  const std::string filePath = ContentFilePath(installDir);
  ASSERT_EQ(SaveContentFile(file, filePath), static_cast<DWORD>(ERROR_SUCCESS));

  const std::string expected =
      Le32(4) +
      Le32(1) + Le32(0x80000001u) + Le32(12) + "Software\\Foo" + Le32(0) + Le32(0) + Le32(0) +
      Le32(2) + Le32(0x80000001u) + Le32(static_cast<std::uint32_t>(path.size())) + path +
      Le32(3) + "Exe" + Le32(1) + Le32(static_cast<std::uint32_t>(exe.size())) + exe +
      Le32(2) + Le32(0x80000001u) + Le32(static_cast<std::uint32_t>(path.size())) + path +
      Le32(5) + "Count" + Le32(4) + Le32(4) + std::string("\x78\x56\x34\x12", 4) +
      Le32(1) + Le32(0x80000002u) + Le32(13) + "Software\\Bar\\" + Le32(0) + Le32(0) + Le32(0);
  EXPECT_EQ(ReadWholeFile(filePath), expected);
  EXPECT_FALSE(PathExists(filePath + ".tmp"));
}

TEST(ContentRegFileSave, EmptyCaptureSavesFourZeroBytesOverAnOldFile) {
  TempFolder temp("fcrempty");
  ContentRegFile file;
  const std::string filePath = ContentFilePath(temp.Path());
  CreateDirectoryChain(filePath);
  ASSERT_TRUE(WriteWholeFile(filePath, std::string(100, 'x')));
  ASSERT_EQ(SaveContentFile(file, filePath), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(filePath), std::string(4, '\0'));
}

TEST(ContentRegFileSave, FailedSaveLeavesTheOldFileWhole) {
  TempFolder temp("fcrfail");
  ContentRegFile file;
  file.SetDirectory(temp.Path());
  ASSERT_TRUE(AddRegKey(file, HKEY_CURRENT_USER, "Software\\Foo"));
  const std::string filePath = ContentFilePath(temp.Path());
  CreateDirectoryChain(filePath);
  const std::string old = Le32(0);
  ASSERT_TRUE(WriteWholeFile(filePath, old));
  // A folder where the temporary file must go makes the write fail.
  ASSERT_TRUE(CreateDirectoryW(WidePath(filePath + ".tmp").c_str(), nullptr));
  EXPECT_NE(SaveContentFile(file, filePath), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(filePath), old);
}

TEST(ContentRegFileSave, ConcurrentAddsAppendWholeRecords) {
  const std::string path = "Software\\Quillan\\fcrthreads";
  ContentRegFile file;
  constexpr int kPerThread = 300;
  auto addMany = [&](HKEY root, const std::string& prefix) {
    for (int i = 0; i < kPerThread; ++i) {
      AddRegKey(file, root, prefix + std::to_string(i));
      AddRegValue(file, HKEY_CURRENT_USER, path, "v", REG_SZ, std::string("value\0", 6));
    }
  };
  std::thread user(addMany, HKEY_CURRENT_USER, std::string("Software\\User\\"));
  std::thread machine(addMany, HKEY_LOCAL_MACHINE, std::string("Software\\Machine\\"));
  user.join();
  machine.join();
  ASSERT_EQ(file.Records().size(), 4u * kPerThread);
  int nextUser = 0;
  int nextMachine = 0;
  for (const auto& record : file.Records()) {
    if (record->Kind == 2) {
      EXPECT_EQ(record->SubKey, path);
      EXPECT_EQ(std::string(record->Data.begin(), record->Data.end()), std::string("value\0", 6));
    } else if (record->RootKey == 0x80000001u) {
      EXPECT_EQ(record->SubKey, "Software\\User\\" + std::to_string(nextUser++));
    } else {
      EXPECT_EQ(record->SubKey, "Software\\Machine\\" + std::to_string(nextMachine++));
    }
  }
  EXPECT_EQ(nextUser, kPerThread);
  EXPECT_EQ(nextMachine, kPerThread);
}

namespace {

// The fixture's Linux path under Wine's Z: drive.
std::string FixturePath(const std::string& name) {
  std::string path = std::string("Z:") + QUILLAN_PACKAGE_FIXTURES + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string DataOf(const ContentReg& record) {
  return std::string(record.Data.begin(), record.Data.end());
}

// A package folder whose content file holds bytes, and its code-page
// record, when given, holds record.
std::string PackageWith(const TempFolder& folder, const std::string& bytes,
                        const char* record = nullptr) {
  const std::string path = ContentFilePath(folder.Path());
  CreateDirectoryChain(path);
  EXPECT_TRUE(WriteWholeFile(path, bytes));
  if (record != nullptr) {
    EXPECT_TRUE(WriteWholeFile(CodePageRecordPath(path), record));
  }
  return path;
}

// The fixture's records as this build holds them: UTF-8.
void ExpectTheFixturesRecords(const ContentRegFile& file) {
  ASSERT_EQ(file.Records().size(), 8u);
  const auto& r = file.Records();
  EXPECT_EQ(r[0]->SubKey, "Software\\Quillan\\運行表");
  EXPECT_EQ(r[1]->ValueName, "路径");
  EXPECT_EQ(DataOf(*r[1]), "%CIDir%\\app.exe" + std::string(8, '\0'));
  EXPECT_EQ(DataOf(*r[2]), "%CIDir%\\%USERNAME%.ini\0"s);
  EXPECT_EQ(r[3]->ValueName, "列表");
  EXPECT_EQ(DataOf(*r[3]), "運\0表\0%CIDir%\0\0"s);
  EXPECT_EQ(DataOf(*r[4]), "\x2A\0\0\0"s);
  EXPECT_EQ(DataOf(*r[5]), "\x00\xFF\x5C\x81"s);
  EXPECT_EQ(r[6]->ValueName, "");
  EXPECT_EQ(DataOf(*r[6]), "中文默认值\0"s);
  EXPECT_EQ(r[7]->SubKey, "Software\\Wow6432Node\\乗");
  EXPECT_EQ(r[7]->RootKey, kRootLocalMachine);
}

}  // namespace

// A package of an earlier build: GBK bytes and no code-page record. It is
// read in the system's code page and saved back byte for byte, now with
// its record.
TEST(ContentFileStore, AnEarlierBuildsFileReadsAndSavesBackByteForByte) {
  const std::string earlier = ReadWholeFile(FixturePath("earlier-gbk.fcr"));
  ASSERT_EQ(earlier.size(), 480u);
  ASSERT_EQ(GetACP(), 936u) << "the tests run with the GBK code page";
  TempFolder from("fcrold");
  const std::string path = PackageWith(from, earlier);
  ContentRegFile file;
  ASSERT_EQ(LoadContentFile(path, file).Status, ContentLoadStatus::Loaded);
  ExpectTheFixturesRecords(file);

  TempFolder to("fcrnew");
  const std::string saved = ContentFilePath(to.Path());
  ASSERT_EQ(SaveContentFile(file, saved), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(ReadWholeFile(saved) == earlier);
  EXPECT_EQ(ReadWholeFile(CodePageRecordPath(saved)), "936");

  // Saved back unchanged where it is (a launch's save-back), it is left
  // alone: nothing is written, so a medium that cannot be written is fine.
  ASSERT_EQ(SaveContentFile(file, path), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(ReadWholeFile(path) == earlier);
  EXPECT_FALSE(PathExists(CodePageRecordPath(path)));
}

// The record, not the machine, says what the bytes are: read where the
// system's code page is another one (here handed in), a file with the
// record 936 gives its Chinese, one without the record is read as the
// earlier builds read it, in the machine's code page.
TEST(ContentFileStore, TheCodePageRecordSaysWhatTheBytesAre) {
  const std::string earlier = ReadWholeFile(FixturePath("earlier-gbk.fcr"));
  const WindowsCodePage westernEuropean(1252);
  struct Case {
    const char* record;
    ContentLoadStatus status;
    bool chinese;
  };
  const Case kCases[] = {
      {"936", ContentLoadStatus::Loaded, true},
      {" 936\r\n", ContentLoadStatus::Loaded, true},
      {nullptr, ContentLoadStatus::Loaded, false},
      {"GBK", ContentLoadStatus::Damaged, false},
      {"0", ContentLoadStatus::Damaged, false},
      {"65536", ContentLoadStatus::Damaged, false},
      {"", ContentLoadStatus::Damaged, false},
  };
  for (const Case& c : kCases) {
    TempFolder folder("fcrcp");
    const std::string path = PackageWith(folder, earlier, c.record);
    ContentRegFile file;
    EXPECT_EQ(LoadContentFile(path, file, nullptr, westernEuropean).Status, c.status)
        << (c.record ? c.record : "no record");
    if (c.chinese) {
      ExpectTheFixturesRecords(file);
    } else if (c.status == ContentLoadStatus::Loaded) {
      ASSERT_EQ(file.Records().size(), 8u);
      EXPECT_EQ(file.Records()[0]->SubKey, westernEuropean.ToUtf8("Software\\Quillan\\\xDF\x5C\xD0\xD0\xB1\xED"));
    } else {
      EXPECT_TRUE(file.Records().empty());
    }
  }

  // The other way round: Latin text saved on a 1252 machine reads right on
  // this GBK one.
  ContentRegFile latin;
  latin.SetDirectory("C:\\App");
  auto record = latin.MakeRecord();
  record->Kind = ContentKindValue;
  record->RootKey = kRootCurrentUser;
  record->SubKey = "Software\\Café";
  record->ValueName = "Größe";
  record->ValueType = REG_SZ;
  record->Data = {0xC2, 0xBD, 0};  // ½
  record->DataSize = 3;
  latin.AddRecord(std::move(record));
  TempFolder folder("fcr1252");
  const std::string path = ContentFilePath(folder.Path());
  ASSERT_EQ(SaveContentFile(latin, path, westernEuropean), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(CodePageRecordPath(path)), "1252");
  EXPECT_EQ(ReadWholeFile(path).substr(4 + 8, 4 + 13), "\x0D\0\0\0Software\\Caf\xE9"s);
  ContentRegFile back;
  ASSERT_EQ(LoadContentFile(path, back).Status, ContentLoadStatus::Loaded);
  EXPECT_EQ(back.Records()[0]->SubKey, "Software\\Café");
  EXPECT_EQ(back.Records()[0]->ValueName, "Größe");
  EXPECT_EQ(DataOf(*back.Records()[0]), "½\0"s);
}

// Texts the system's code page spells keep the earlier builds' form (and
// get the record); others make the whole file Unicode (and take the
// record away). Either way the records come back exactly.
TEST(ContentFileStore, EachTextComesBackThroughTheFormThatHoldsIt) {
  const char* const kTexts[] = {"Plain", "中文", "運", "®™©", "한국어", "😀", "\U00020000", "e\u0301", ""};
  TempFolder folder("fcrforms");
  const std::string path = ContentFilePath(folder.Path());
  for (const char* text : kTexts) {
    ContentRegFile file;
    file.SetDirectory(folder.Path());
    const std::string key = std::string("Software\\Quillan\\") + text;
    ASSERT_TRUE(AddRegKey(file, HKEY_CURRENT_USER, key));
    ASSERT_TRUE(AddRegValue(file, HKEY_CURRENT_USER, key, text, REG_SZ, text + "\0"s));
    ASSERT_TRUE(AddRegValue(file, HKEY_CURRENT_USER, key, "x", REG_EXPAND_SZ, "%CIDir%\\"s + text + '\0'));
    ASSERT_TRUE(AddRegValue(file, HKEY_CURRENT_USER, key, "", REG_MULTI_SZ,
                            text + "\0"s + text + "\0\0"s));
    ASSERT_EQ(SaveContentFile(file, path), static_cast<DWORD>(ERROR_SUCCESS)) << text;

    std::string inCodePage;
    const bool fits = SystemCodePage().FromUtf8(text, inCodePage);
    const std::string bytes = ReadWholeFile(path);
    EXPECT_EQ(bytes.compare(0, 4, "\xFF\xFEQK") == 0, !fits) << text;
    EXPECT_EQ(PathExists(CodePageRecordPath(path)), fits) << text;

    ContentRegFile back;
    back.SetRestoreDirectory("D:\\포터블");
    ASSERT_EQ(LoadContentFile(path, back).Status, ContentLoadStatus::Loaded) << text;
    ASSERT_EQ(back.Records().size(), 4u);
    EXPECT_EQ(back.Records()[1]->SubKey, key);
    EXPECT_EQ(back.Records()[1]->ValueName, text);
    EXPECT_EQ(DataOf(*back.Records()[1]), text + "\0"s);
    EXPECT_EQ(DataOf(*back.Records()[2]), "D:\\포터블\\"s + text + '\0');
    EXPECT_EQ(DataOf(*back.Records()[3]), text + "\0"s + text + "\0\0"s);
  }
}

// A file that already holds the records is left alone (here it could not
// be replaced); going over to another code page passes through the
// Unicode form, so a save cut short at any step leaves a file and a record
// that agree.
TEST(ContentFileStore, SavesNeverPairAFileWithAnotherCodePagesRecord) {
  TempFolder folder("fcrorder");
  const std::string path = ContentFilePath(folder.Path());
  ContentRegFile file;
  ASSERT_TRUE(AddRegValue(file, HKEY_CURRENT_USER, "Software\\Quillan", "é", REG_SZ, "é\0"s));
  ASSERT_EQ(SaveContentFile(file, path), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string gbk = ReadWholeFile(path);
  ASSERT_EQ(ReadWholeFile(CodePageRecordPath(path)), "936");
  {
    UniqueFile held(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(SaveContentFile(file, path), static_cast<DWORD>(ERROR_SUCCESS));
    // Another code page's save stops at its first step, the Unicode file.
    EXPECT_NE(SaveContentFile(file, path, WindowsCodePage(1252)), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(ReadWholeFile(CodePageRecordPath(path)), "936");
  }
  EXPECT_EQ(ReadWholeFile(path), gbk);

  ASSERT_EQ(SaveContentFile(file, path, WindowsCodePage(1252)), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(CodePageRecordPath(path)), "1252");
  EXPECT_NE(ReadWholeFile(path), gbk);
  ContentRegFile back;
  ASSERT_EQ(LoadContentFile(path, back).Status, ContentLoadStatus::Loaded);
  EXPECT_EQ(back.Records()[0]->ValueName, "é");
}

TEST(ContentFileStore, DamagedUnicodeFilesAreDamaged) {
  ContentRegFile file;
  ASSERT_TRUE(AddRegKey(file, HKEY_CURRENT_USER, "Software\\한"));
  ASSERT_TRUE(AddRegValue(file, HKEY_CURRENT_USER, "Software\\한", "😀", REG_SZ, "😀\0"s));
  TempFolder folder("fcrcut");
  const std::string path = ContentFilePath(folder.Path());
  ASSERT_EQ(SaveContentFile(file, path), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string whole = ReadWholeFile(path);
  ASSERT_EQ(whole.compare(0, 8, "\xFF\xFEQKUfcr"), 0);
  // A record beside it, even a wrong one, does not matter to this form.
  ASSERT_TRUE(WriteWholeFile(CodePageRecordPath(path), "not a number"));
  // Header, count, then the key record: "Software\한" is ten UTF-16 units.
  const std::size_t firstRecordEnd = 16 + 4 + 24 + 10 * 2;
  for (const std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{12}, std::size_t{19},
                                firstRecordEnd, whole.size() - 1}) {
    ASSERT_TRUE(WriteWholeFile(path, whole.substr(0, cut)));
    ContentRegFile back;
    const ContentLoadResult result = LoadContentFile(path, back);
    EXPECT_EQ(result.Status, ContentLoadStatus::Damaged) << cut;
    EXPECT_EQ(back.Records().size(), cut >= firstRecordEnd ? 1u : 0u) << cut;
  }
  ASSERT_TRUE(WriteWholeFile(path, whole));
  ContentRegFile back;
  EXPECT_EQ(LoadContentFile(path, back).Status, ContentLoadStatus::Loaded);
}
