// The package's content file: collecting records and saving KelpReg.fcr.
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
  EXPECT_EQ(file.GetWriteSize(), expected.size());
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
  ASSERT_TRUE(CreateDirectoryA((filePath + ".tmp").c_str(), nullptr));
  EXPECT_NE(SaveContentFile(file, filePath), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(filePath), old);

  ContentRegFile nowhere;
  EXPECT_EQ(SaveContentFile(nowhere, ContentFilePath(temp.Path() + "\\missing\\" +
                                                     std::string(300, 'a'))),
            static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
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
