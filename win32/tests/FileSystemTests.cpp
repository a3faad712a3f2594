#include "FileSystem.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"

namespace {

const std::string kJou = "\x81\x5C";  // 乗: trail byte 0x5C

TEST(FileSystem, CreateDirectoryChainMakesEveryFolderBeforeTheLastBackslash) {
  TempFolder temp;
  const std::string target = temp.Path() + "\\a\\" + kJou + "\\c\\file.txt";
  CreateDirectoryChain(target);
  EXPECT_TRUE(IsDirectory(temp.Path() + "\\a\\" + kJou + "\\c"));
  // 乗 is one folder name, never cut at its trail byte.
  EXPECT_TRUE(IsDirectory(temp.Path() + "\\a\\" + kJou));
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((temp.Path() + "\\a\\*").c_str(), &entry);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  int children = 0;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") {
      ++children;
      EXPECT_EQ(name, kJou);
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  EXPECT_EQ(children, 1);
  EXPECT_FALSE(PathExists(target));
  CreateDirectoryChain("");  // does nothing
}

TEST(FileSystem, ModuleAndSystemFolders) {
  EXPECT_NE(GetModulePath().find("Win32Tests.exe"), std::string::npos);
  const std::string system = GetSystemFolder();
  EXPECT_TRUE(IsDirectory(system));
  EXPECT_FALSE(IsDirectory(GetModulePath()));
}

TEST(FileSystem, ShortPathNamesTheSameFolderWithoutLongNames) {
  TempFolder temp;
  const std::string folder = temp.Path() + "\\Long Folder " + kJou + " Name";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((folder + "\\inner").c_str(), nullptr));
  const std::string shortPath = GetShortPath(folder);
  ASSERT_FALSE(shortPath.empty());
  EXPECT_EQ(shortPath.find(' '), std::string::npos) << shortPath;
  EXPECT_NE(shortPath, folder);
  EXPECT_TRUE(IsDirectory(shortPath + "\\inner")) << shortPath;
  EXPECT_EQ(GetShortPath(folder + "\\missing"), "");
  EXPECT_EQ(GetShortPath(""), "");
}

}  // namespace
