#include "PackageFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "FileSystem.h"
#include "PathJoin.h"
#include "TempFolder.h"

namespace {

TEST(PackageFiles, InstallDirIsFullWithoutTrailingBackslashExceptAtADriveRoot) {
  struct Case {
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Game", "C:\\Game"},
      {"  C:\\Game\\\\ ", "C:\\Game"},
      {"C:\\", "C:\\"},
      {"C:\\游戏\\", "C:\\游戏"},
      {"C:\\A\\..\\B", "C:\\B"},
  };
  for (const Case& c : cases) EXPECT_EQ(FullInstallDir(c.given), c.expected) << c.given;

  char current[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  EXPECT_EQ(FullInstallDir("pkg"), CombinePath(current, "pkg"));
}

TEST(PackageFiles, ListsCapturedSystemFilesRelativeAndSorted) {
  TempFolder folder("pkg");
  const std::string system32 = CombinePath(folder.Path(), "KelpRegSystem32\\System32");
  for (const char* name : {"b.dll", "drivers\\x.sys", "a.dll"}) {
    const std::string path = CombinePath(system32, name);
    CreateDirectoryChain(path);
    ASSERT_TRUE(WriteWholeFile(path, "x"));
  }
  EXPECT_EQ(ListCapturedFiles(folder.Path()),
            (std::vector<std::string>{"a.dll", "b.dll", "drivers\\x.sys"}));
  TempFolder empty("empty");
  EXPECT_TRUE(ListCapturedFiles(empty.Path()).empty());
}

TEST(PackageFiles, ReadsTheProgramSettingWhenThereIsASettingsFile) {
  TempFolder folder("ini");
  std::string value = "untouched";
  EXPECT_FALSE(ReadProgramSetting(folder.Path(), value));
  ASSERT_TRUE(WriteWholeFile(CombinePath(folder.Path(), "Navolet.ini"),
                             "[Other]\r\npath=no\r\n[ExePro]\r\npath=bin\\应用.exe\r\n"));
  ASSERT_TRUE(ReadProgramSetting(folder.Path(), value));
  EXPECT_EQ(value, "bin\\应用.exe");
}

}  // namespace
