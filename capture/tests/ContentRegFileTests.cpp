// The builder's content file: collecting records and saving KelpReg.fcr.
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
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "ValueCapture.h"

namespace {

// Encodes a value as four little-endian bytes, the form the content file uses for counts, kinds,
// roots and sizes; 0x12345678 becomes 78 56 34 12.
std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// What the capture does with a reported key and value.
bool AddRegKey(ContentRegFile& file, HKEY root, const std::string& keyPath) {
  // Sets only kind, root and subkey, so the saved key record carries zero lengths and a zero type
  // for its value parts.
  std::unique_ptr<ContentReg> record = file.MakeRecord();
  record->Kind = ContentKindKey;
  record->RootKey = RootKeyValue(root);
  record->SubKey = keyPath;
  return file.AddRecord(std::move(record));
}

bool AddRegValue(ContentRegFile& file, HKEY root, const std::string& keyPath,
                 const std::string& valueName) {
  std::unique_ptr<ContentReg> record = file.MakeRecord();
  // NewRegValue reads the live value first; when it fails, AddRecord is never reached and the
  // record is dropped, so a missing value adds nothing.
  return NewRegValue(*record, root, keyPath, valueName) && file.AddRecord(std::move(record));
}

}  // namespace

TEST(ContentRegFileSave, SetDirectoryTrimsAndSaveCreatesTheRegistryFolder) {
  TempFolder temp("fcrdir");
  ContentRegFile file;
  // Two leading spaces, two backslashes and a trailing space surround the folder, and Directory()
  // must give back the bare path.
  file.SetDirectory("  " + temp.Path() + "\\\\ ");
  EXPECT_EQ(file.Directory(), temp.Path());
  // A trailing backslash on the folder still yields a single separator before the fixed
  // KelpRegSystem32\Registry\KelpReg.fcr tail.
  const std::string path = ContentFilePath(temp.Path() + "\\");
  EXPECT_EQ(path, temp.Path() + "\\KelpRegSystem32\\Registry\\KelpReg.fcr");
  // The Registry folder does not exist yet, so the save has to create the folder chain before it
  // writes.
  EXPECT_EQ(SaveContentFile(file, path), static_cast<DWORD>(ERROR_SUCCESS));
  // A file with no records holds only its record count, zero, in four bytes.
  EXPECT_EQ(ReadWholeFile(path), std::string(4, '\0'));
}

TEST(ContentRegFileSave, SavesKeysAndValuesInAddOrderByteForByte) {
  TempFolder temp("fcrsave");
  ScratchRegKey scratch("fcrsave");
  const std::string installDir = temp.Path() + "\\App";
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path(), "Exe", installDir + "\\app.exe"));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, scratch.Path(), "Count", 0x12345678));
  ContentRegFile file;
  file.SetDirectory(installDir);
  EXPECT_TRUE(AddRegKey(file, HKEY_CURRENT_USER, "Software\\Foo"));
  EXPECT_TRUE(AddRegValue(file, HKEY_CURRENT_USER, scratch.Path(), "Exe"));
  // Missing was never written, so it is refused and the record count stays at four.
  EXPECT_FALSE(AddRegValue(file, HKEY_CURRENT_USER, scratch.Path(), "Missing"));
  EXPECT_TRUE(AddRegValue(file, HKEY_CURRENT_USER, scratch.Path(), "Count"));
  // A key record keeps its trailing backslash, which is why its subkey length below is 13.
  EXPECT_TRUE(AddRegKey(file, HKEY_LOCAL_MACHINE, "Software\\Bar\\"));
  ASSERT_EQ(file.Records().size(), 4u);
  const std::string filePath = ContentFilePath(installDir);
  ASSERT_EQ(SaveContentFile(file, filePath), static_cast<DWORD>(ERROR_SUCCESS));

  const std::string path = scratch.Path();
  const std::string exeData("%CIDir%\\app.exe\0", 16);
  // The stored REG_SZ keeps the size of the original text, installDir + \app.exe + NUL, which is
  // installDir.size() + 9 bytes. The replaced text %CIDir%\app.exe plus its NUL is 16 bytes, and
  // zeros fill the rest.
  const std::string exe = exeData + std::string(installDir.size() + 9 - exeData.size(), '\0');
  // The layout is the record count, then for each record its kind, root, subkey length and text,
  // value-name length and text, value type, data size and data. Key records (kind 1) write zero
  // for the last three fields. 0x80000001 and 0x80000002 are the handle values of
  // HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
  const std::string expected =
      Le32(4) +
      Le32(1) + Le32(0x80000001u) + Le32(12) + "Software\\Foo" + Le32(0) + Le32(0) + Le32(0) +
      Le32(2) + Le32(0x80000001u) + Le32(static_cast<std::uint32_t>(path.size())) + path +
      Le32(3) + "Exe" + Le32(1) + Le32(static_cast<std::uint32_t>(exe.size())) + exe +
      Le32(2) + Le32(0x80000001u) + Le32(static_cast<std::uint32_t>(path.size())) + path +
      Le32(5) + "Count" + Le32(4) + Le32(4) + std::string("\x78\x56\x34\x12", 4) +
      Le32(1) + Le32(0x80000002u) + Le32(13) + "Software\\Bar\\" + Le32(0) + Le32(0) + Le32(0);
  // GetWriteSize must agree with the number of bytes actually written.
  EXPECT_EQ(file.GetWriteSize(), expected.size());
  EXPECT_EQ(ReadWholeFile(filePath), expected);
  // The save writes through a .tmp file beside the target, and that file must be gone after a
  // successful save.
  EXPECT_FALSE(PathExists(filePath + ".tmp"));
}

TEST(ContentRegFileSave, EmptyCaptureSavesFourZeroBytesOverAnOldFile) {
  TempFolder temp("fcrempty");
  ContentRegFile file;
  const std::string filePath = ContentFilePath(temp.Path());
  CreateDirectoryChain(filePath);
  // A 100-byte old file must end up as exactly four bytes, so nothing of it may remain.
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
  // The old content is a valid empty file, so any change to it would show.
  const std::string old = Le32(0);
  ASSERT_TRUE(WriteWholeFile(filePath, old));
  // A folder where the temporary file must go makes the write fail.
  ASSERT_TRUE(CreateDirectoryA((filePath + ".tmp").c_str(), nullptr));
  EXPECT_NE(SaveContentFile(file, filePath), static_cast<DWORD>(ERROR_SUCCESS));
  // The failed save must leave the existing file exactly as it was.
  EXPECT_EQ(ReadWholeFile(filePath), old);

  ContentRegFile nowhere;
  // A 300-character folder name makes the path too long, and the save reports that specific error.
  EXPECT_EQ(SaveContentFile(nowhere, ContentFilePath(temp.Path() + "\\missing\\" +
                                                     std::string(300, 'a'))),
            static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(ContentRegFileSave, ConcurrentAddsAppendWholeRecords) {
  ScratchRegKey scratch("fcrthreads");
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path(), "v", "value"));
  ContentRegFile file;
  // Two threads each add 300 keys and 300 values, 1200 records in all.
  constexpr int kPerThread = 300;
  auto addMany = [&](HKEY root, const std::string& prefix) {
    for (int i = 0; i < kPerThread; ++i) {
      AddRegKey(file, root, prefix + std::to_string(i));
      AddRegValue(file, HKEY_CURRENT_USER, scratch.Path(), "v");
    }
  };
  std::thread user(addMany, HKEY_CURRENT_USER, std::string("Software\\User\\"));
  std::thread machine(addMany, HKEY_LOCAL_MACHINE, std::string("Software\\Machine\\"));
  user.join();
  machine.join();
  ASSERT_EQ(file.Records().size(), 4u * kPerThread);
  int nextUser = 0;
  int nextMachine = 0;
  // Kind 2 is a value record, and each one must hold the full subkey and the six bytes of "value"
  // plus NUL. Key records are split by root and checked against a counter per thread, which proves
  // each thread's keys kept their own order even though the two threads interleaved.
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
