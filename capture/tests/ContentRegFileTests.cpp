// The builder's content file: collecting records and saving KelpReg.fcr.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "ContentRegFile.h"
#include "FileSystem.h"
#include "PathJoin.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"

namespace {

std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

TEST(ContentRegFileSave, SetDirectoryTrimsAndCreatesTheRegistryFolder) {
  TempFolder temp("fcrdir");
  ContentRegFile file;
  file.SetDirectory("  " + temp.Path() + "\\\\ ");
  EXPECT_EQ(file.Directory(), temp.Path());
  EXPECT_EQ(file.FilePath(), temp.Path() + "\\KelpRegSystem32\\Registry\\KelpReg.fcr");
  EXPECT_TRUE(IsDirectory(temp.Path() + "\\KelpRegSystem32\\Registry"));
  EXPECT_FALSE(PathExists(file.FilePath()));
}

TEST(ContentRegFileSave, SavesKeysAndValuesInAddOrderByteForByte) {
  TempFolder temp("fcrsave");
  ScratchRegKey scratch("fcrsave");
  const std::string installDir = temp.Path() + "\\App";
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path(), "Exe", installDir + "\\app.exe"));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, scratch.Path(), "Count", 0x12345678));
  ContentRegFile file;
  file.SetDirectory(installDir);
  EXPECT_TRUE(file.AddRegKey(HKEY_CURRENT_USER, "Software\\Foo"));
  EXPECT_TRUE(file.AddRegValue(HKEY_CURRENT_USER, scratch.Path(), "Exe"));
  EXPECT_FALSE(file.AddRegValue(HKEY_CURRENT_USER, scratch.Path(), "Missing"));
  EXPECT_TRUE(file.AddRegValue(HKEY_CURRENT_USER, scratch.Path(), "Count"));
  EXPECT_TRUE(file.AddRegKey(HKEY_LOCAL_MACHINE, "Software\\Bar\\"));
  ASSERT_EQ(file.Records().size(), 4u);
  ASSERT_TRUE(file.Save());

  const std::string path = scratch.Path();
  const std::string exeData("%CIDir%\\app.exe\0", 16);
  const std::string exe = exeData + std::string(installDir.size() + 9 - exeData.size(), '\0');
  const std::string expected =
      Le32(4) +
      Le32(1) + Le32(0x80000001u) + Le32(12) + "Software\\Foo" + Le32(0) + Le32(0) + Le32(0) +
      Le32(2) + Le32(0x80000001u) + Le32(static_cast<std::uint32_t>(path.size())) + path +
      Le32(3) + "Exe" + Le32(1) + Le32(static_cast<std::uint32_t>(exe.size())) + exe +
      Le32(2) + Le32(0x80000001u) + Le32(static_cast<std::uint32_t>(path.size())) + path +
      Le32(5) + "Count" + Le32(4) + Le32(4) + std::string("\x78\x56\x34\x12", 4) +
      Le32(1) + Le32(0x80000002u) + Le32(13) + "Software\\Bar\\" + Le32(0) + Le32(0) + Le32(0);
  EXPECT_EQ(file.GetWriteSize(), expected.size());
  EXPECT_EQ(ReadWholeFile(file.FilePath()), expected);
  EXPECT_FALSE(PathExists(file.FilePath() + ".tmp"));
}

TEST(ContentRegFileSave, EmptyCaptureSavesFourZeroBytesOverAnOldFile) {
  TempFolder temp("fcrempty");
  ContentRegFile file;
  file.SetDirectory(temp.Path());
  ASSERT_TRUE(WriteWholeFile(file.FilePath(), std::string(100, 'x')));
  ASSERT_TRUE(file.Save());
  EXPECT_EQ(ReadWholeFile(file.FilePath()), std::string(4, '\0'));
}

TEST(ContentRegFileSave, FailedSaveLeavesTheOldFileWhole) {
  TempFolder temp("fcrfail");
  ContentRegFile file;
  file.SetDirectory(temp.Path());
  ASSERT_TRUE(file.AddRegKey(HKEY_CURRENT_USER, "Software\\Foo"));
  const std::string old = Le32(0);
  ASSERT_TRUE(WriteWholeFile(file.FilePath(), old));
  // A folder where the temporary file must go makes the write fail.
  ASSERT_TRUE(CreateDirectoryA((file.FilePath() + ".tmp").c_str(), nullptr));
  EXPECT_FALSE(file.Save());
  EXPECT_EQ(ReadWholeFile(file.FilePath()), old);

  ContentRegFile nowhere;
  nowhere.SetDirectory(temp.Path() + "\\missing\\" + std::string(300, 'a'));
  EXPECT_FALSE(nowhere.Save());
}

TEST(ContentRegFileSave, ConcurrentAddsAppendWholeRecords) {
  ScratchRegKey scratch("fcrthreads");
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path(), "v", "value"));
  ContentRegFile file;
  constexpr int kPerThread = 300;
  auto addMany = [&](HKEY root, const std::string& prefix) {
    for (int i = 0; i < kPerThread; ++i) {
      file.AddRegKey(root, prefix + std::to_string(i));
      file.AddRegValue(HKEY_CURRENT_USER, scratch.Path(), "v");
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
      EXPECT_EQ(record->SubKey, scratch.Path());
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
