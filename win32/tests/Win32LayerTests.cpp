/*
 * Tests for the Win32 layer's file and registry helpers. WriteFileAtomically is checked for
 * replacing a file whole and for keeping the old file when its temporary cannot be made.
 * ReadWholeFile is checked for telling a missing file apart from a locked or oversized one.
 * RegistryKey is checked for reading values of every size and for listing names, and its create
 * call for reporting whether a key is new. Names and string data are checked to round-trip through
 * the registry's UTF-16 unchanged. Every test works inside its own TempFolder or ScratchRegKey.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "FileSystem.h"
#include "PathJoin.h"
#include "RegistryKey.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "UnicodeNames.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// Copies each char as one byte, so a zero byte kept by an explicit-length string stays in the
// result.
std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(AtomicFile, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  TempFolder folder("atomic");
  const std::string path = CombinePath(folder.Path(), "data.bin");
  ASSERT_TRUE(WriteWholeFile(path, "old contents"));
  // The length 9 keeps the zero byte after "new"; built from the plain literal, the string would
  // stop there, and the test would not show that data past a zero survives.
  const std::vector<unsigned char> bytes = Bytes(std::string("new\0bytes", 9));
  EXPECT_EQ(WriteFileAtomically(path, bytes.data(), bytes.size()), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(path), std::string("new\0bytes", 9));
  EXPECT_FALSE(PathExists(path + ".tmp"));
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndReportsTheError) {
  TempFolder folder("atomic");
  const std::string path = CombinePath(folder.Path(), "data.bin");
  ASSERT_TRUE(WriteWholeFile(path, "old contents"));
  // The temporary file's place is taken by a folder: the write cannot happen.
  CreateDirectoryChain(path + ".tmp\\");
  // The trailing backslash in the call above makes the ".tmp" name itself a folder, because
  // CreateDirectoryChain makes every folder before the last backslash.
  ASSERT_TRUE(IsDirectory(path + ".tmp"));
  const std::vector<unsigned char> bytes = Bytes("new");
  // The failure comes back as a nonzero error code rather than an exception, and the next line
  // shows the old bytes were not touched.
  EXPECT_NE(WriteFileAtomically(path, bytes.data(), bytes.size()), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadWholeFile(path), "old contents");
}

TEST(AtomicFile, ReadTellsAMissingFileFromOneThatCannotBeRead) {
  TempFolder folder("atomic");
  std::vector<unsigned char> bytes;
  EXPECT_EQ(ReadWholeFile(CombinePath(folder.Path(), "none.bin"), bytes).Status,
            FileReadStatus::Missing);
  // A missing parent folder also counts as Missing, not as Failed.
  EXPECT_EQ(ReadWholeFile(CombinePath(folder.Path(), "no folder\\none.bin"), bytes).Status,
            FileReadStatus::Missing);

  const std::string held = CombinePath(folder.Path(), "held.bin");
  ASSERT_TRUE(WriteWholeFile(held, "x"));
  // Share mode 0 keeps the file open with no sharing, so the read below fails with a sharing
  // violation even though the file exists.
  UniqueFile lock(CreateFileW(Wide(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  const FileReadResult locked = ReadWholeFile(held, bytes);
  EXPECT_EQ(locked.Status, FileReadStatus::Failed);
  EXPECT_EQ(locked.Error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  const std::string big = CombinePath(folder.Path(), "big.bin");
  ASSERT_TRUE(WriteWholeFile(big, std::string(100, 'b')));
  // The third argument is a size limit: 100 bytes against a limit of 99 fails with
  // ERROR_FILE_TOO_LARGE instead of returning part of the file.
  const FileReadResult tooBig = ReadWholeFile(big, bytes, 99);
  EXPECT_EQ(tooBig.Status, FileReadStatus::Failed);
  EXPECT_EQ(tooBig.Error, static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

TEST(RegistryKey, QueryReadsValuesOfEverySizeAndEnumeratesNames) {
  ScratchRegKey scratch("key");
  // 100,000 bytes and zero bytes are the two size extremes that QueryValue must return whole.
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
  // Enumeration runs until the call stops returning success; only the two values are counted,
  // since the child key is a subkey, not a value.
  for (DWORD index = 0; key.EnumValueName(index, name) == ERROR_SUCCESS; ++index) {
    names.push_back(name);
  }
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(key.EnumSubkeyName(0, name), ERROR_SUCCESS);
  EXPECT_EQ(name, "child");
  // Index 1 is past the only subkey, so the end is reported as ERROR_NO_MORE_ITEMS.
  EXPECT_EQ(key.EnumSubkeyName(1, name), ERROR_NO_MORE_ITEMS);
}

// Names and string data go to the registry as UTF-16 and come back as the
// same UTF-8; other types keep their bytes.
TEST(RegistryKey, UnicodeNamesAndStringDataComeBackExactly) {
  ScratchRegKey scratch("unicode");
  struct Data {
    DWORD type;
    std::string inner;     // as the programs hold it
    std::string registry;  // as the registry holds it
  };
  for (const UnicodeName& name : UnicodeNames()) {
    SCOPED_TRACE(name.What);
    // The name's UTF-16 code units as raw bytes in memory order, two bytes per unit: the form the
    // registry stores.
    const std::string utf16(reinterpret_cast<const char*>(Wide(name.Text).data()),
                            Wide(name.Text).size() * 2);
    const std::string zero(2, '\0');
    // A 1-byte UTF-8 terminator becomes a 2-byte UTF-16 one. For example, REG_SZ "name\0" is
    // stored as utf16 plus two zero bytes, and REG_MULTI_SZ ends with two such terminators.
    const Data values[] = {
        {REG_SZ, name.Text + std::string(1, '\0'), utf16 + zero},
        {REG_EXPAND_SZ, "%TEMP%\\" + name.Text + std::string(1, '\0'),
         std::string("%\0T\0E\0M\0P\0%\0\\\0", 14) + utf16 + zero},
        {REG_MULTI_SZ, name.Text + std::string(1, '\0') + name.Text + std::string(2, '\0'),
         utf16 + zero + utf16 + zero + zero},
        // No terminator, and an empty string: kept as they are.
        {REG_SZ, name.Text, utf16},
        {REG_SZ, "", ""},
        {REG_BINARY, name.Text, name.Text},
    };
    // The key, like the value, is named by the Unicode name, so key names are tested as well as
    // value names.
    const std::string keyPath = scratch.Path() + "\\" + name.Text;
    RegistryKey key;
    bool created = false;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, keyPath, KEY_ALL_ACCESS, 0, &created), ERROR_SUCCESS);
    EXPECT_TRUE(created);
    for (const Data& value : values) {
      ASSERT_EQ(key.SetValue(name.Text, value.type,
                             std::vector<unsigned char>(value.inner.begin(), value.inner.end())),
                ERROR_SUCCESS);
      DWORD type = 0;
      std::string bytes;
      // QueryRawValue gives the stored bytes without conversion, to be compared with the registry
      // column.
      ASSERT_TRUE(QueryRawValue(HKEY_CURRENT_USER, keyPath, name.Text, type, bytes));
      EXPECT_EQ(type, value.type);
      EXPECT_EQ(bytes, value.registry) << value.type;
      std::vector<unsigned char> data;
      ASSERT_EQ(key.QueryValue(name.Text, type, data), ERROR_SUCCESS);
      EXPECT_EQ(std::string(data.begin(), data.end()), value.inner) << value.type;
    }
    // The default value, by the empty name.
    ASSERT_EQ(key.SetValue("", REG_SZ, std::vector<unsigned char>(name.Text.begin(), name.Text.end())),
              ERROR_SUCCESS);
    std::vector<std::string> names;
    std::string listed;
    for (DWORD index = 0; key.EnumValueName(index, listed) == ERROR_SUCCESS; ++index) {
      names.push_back(listed);
    }
    std::sort(names.begin(), names.end());
    // The default value is listed under the empty name, which sorts before any other.
    EXPECT_EQ(names, (std::vector<std::string>{"", name.Text}));

    RegistryKey parent;
    ASSERT_EQ(parent.Open(HKEY_CURRENT_USER, scratch.Path(), KEY_READ), ERROR_SUCCESS);
    ASSERT_EQ(parent.EnumSubkeyName(0, listed), ERROR_SUCCESS);
    EXPECT_EQ(listed, name.Text);
    // Deleting the key each round leaves the scratch key with one subkey, so EnumSubkeyName at
    // index 0 in the next round finds that round's key.
    RegDeleteTreeW(HKEY_CURRENT_USER, Wide(keyPath).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, Wide(keyPath).c_str());
  }
}

TEST(RegistryKey, CreateTellsANewKeyFromAnExistingOne) {
  ScratchRegKey scratch("key");
  RegistryKey key;
  bool created = false;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, scratch.Path() + "\\new", KEY_ALL_ACCESS, 0, &created),
            ERROR_SUCCESS);
  EXPECT_TRUE(created);
  // Creating an existing key still succeeds; only the created flag tells the two cases apart.
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, scratch.Path() + "\\new", KEY_ALL_ACCESS, 0, &created),
            ERROR_SUCCESS);
  EXPECT_FALSE(created);
}

}  // namespace
