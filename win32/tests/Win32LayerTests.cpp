#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AtomicFile.h"
#include "FileSystem.h"
#include "PathJoin.h"
#include "RegistryKey.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "UniqueHandle.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(AtomicFile, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  TempFolder folder("atomic");
  const std::string path = CombinePath(folder.Path(), "data.bin");
  ASSERT_TRUE(WriteWholeFile(path, "old contents"));
  const std::vector<unsigned char> bytes = Bytes(std::string("new\0bytes", 9));
  EXPECT_EQ(WriteFileAtomically(path, bytes.data(), bytes.size()), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(path), std::string("new\0bytes", 9));
  EXPECT_EQ(GetFileAttributesA((path + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndReportsTheError) {
  TempFolder folder("atomic");
  const std::string path = CombinePath(folder.Path(), "data.bin");
  ASSERT_TRUE(WriteWholeFile(path, "old contents"));
  // The temporary file's place is taken by a folder: the write cannot happen.
  ASSERT_TRUE(CreateDirectoryA((path + ".tmp").c_str(), nullptr));
  const std::vector<unsigned char> bytes = Bytes("new");
  EXPECT_NE(WriteFileAtomically(path, bytes.data(), bytes.size()), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(path), "old contents");
}

TEST(AtomicFile, ReadTellsAMissingFileFromOneThatCannotBeRead) {
  TempFolder folder("atomic");
  std::vector<unsigned char> bytes;
  EXPECT_EQ(ReadWholeFile(CombinePath(folder.Path(), "none.bin"), bytes).Status,
            FileReadStatus::Missing);
  EXPECT_EQ(ReadWholeFile(CombinePath(folder.Path(), "no folder\\none.bin"), bytes).Status,
            FileReadStatus::Missing);

  const std::string held = CombinePath(folder.Path(), "held.bin");
  ASSERT_TRUE(WriteWholeFile(held, "x"));
  UniqueFile lock(CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  const FileReadResult locked = ReadWholeFile(held, bytes);
  EXPECT_EQ(locked.Status, FileReadStatus::Failed);
  EXPECT_EQ(locked.Error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  const std::string tooLong = "C:\\" + std::string(300, 'x');
  EXPECT_EQ(ReadWholeFile(tooLong, bytes).Status, FileReadStatus::Failed);

  const std::string big = CombinePath(folder.Path(), "big.bin");
  ASSERT_TRUE(WriteWholeFile(big, std::string(100, 'b')));
  const FileReadResult tooBig = ReadWholeFile(big, bytes, 99);
  EXPECT_EQ(tooBig.Status, FileReadStatus::Failed);
  EXPECT_EQ(tooBig.Error, static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

TEST(RegistryKey, QueryReadsValuesOfEverySizeAndEnumeratesNames) {
  ScratchRegKey scratch("key");
  const std::string large(100000, 'v');
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, scratch.Path(), "large", REG_BINARY, large));
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, scratch.Path(), "empty", REG_BINARY, std::string()));
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, scratch.Path() + "\\child"));

  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, scratch.Path(), KEY_READ), ERROR_SUCCESS);
  DWORD type = 0;
  std::vector<unsigned char> data;
  EXPECT_EQ(key.QueryValue("large", type, data), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(std::string(data.begin(), data.end()), large);
  EXPECT_EQ(key.QueryValue("empty", type, data), ERROR_SUCCESS);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(key.QueryValue("absent", type, data), ERROR_FILE_NOT_FOUND);

  std::vector<std::string> names;
  std::string name;
  for (DWORD index = 0; key.EnumValueName(index, name) == ERROR_SUCCESS; ++index) {
    names.push_back(name);
  }
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(key.EnumSubkeyName(0, name), ERROR_SUCCESS);
  EXPECT_EQ(name, "child");
  EXPECT_EQ(key.EnumSubkeyName(1, name), ERROR_NO_MORE_ITEMS);
}

TEST(RegistryKey, CreateTellsANewKeyFromAnExistingOne) {
  ScratchRegKey scratch("key");
  RegistryKey key;
  bool created = false;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, scratch.Path() + "\\new", KEY_ALL_ACCESS, 0, &created),
            ERROR_SUCCESS);
  EXPECT_TRUE(created);
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, scratch.Path() + "\\new", KEY_ALL_ACCESS, 0, &created),
            ERROR_SUCCESS);
  EXPECT_FALSE(created);
}

}  // namespace
