/*
 * Tests the package-file helpers. FullInstallDir turns an install folder into a full path: spaces
 * trimmed, ".." resolved and no trailing backslash except at a drive root. ListCapturedFiles lists
 * the files captured under KelpRegSystem32\System32, relative and sorted. ReadProgramSetting reads
 * the ExePro path from Navolet.ini, whether the file is in the code page or in UTF-16.
 */
#include "PackageFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "FileSystem.h"
#include "PathJoin.h"
#include "TempFolder.h"
#include "WideText.h"

using namespace std::string_literals;

namespace {

TEST(PackageFiles, InstallDirIsFullWithoutTrailingBackslashExceptAtADriveRoot) {
  struct Case {
    const char* given;
    const char* expected;
  };
  // As traced: "C:\A\..\B" resolves to "C:\B", while "C:\" keeps its backslash because "C:" alone
  // would name the drive's current directory.
  const Case cases[] = {
      {"C:\\Game", "C:\\Game"},
      {"  C:\\Game\\\\ ", "C:\\Game"},
      {"C:\\", "C:\\"},
      {"C:\\游戏\\", "C:\\游戏"},
      {"C:\\한국어 😀\\..\\®", "C:\\®"},
      {"C:\\A\\..\\B", "C:\\B"},
  };
  for (const Case& c : cases) EXPECT_EQ(FullInstallDir(c.given), c.expected) << c.given;

  wchar_t current[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  // A relative folder is resolved against the current directory.
  EXPECT_EQ(FullInstallDir("pkg"), CombinePath(Utf8(current, wcslen(current)), "pkg"));
}

TEST(PackageFiles, ListsCapturedSystemFilesRelativeAndSorted) {
  TempFolder folder("pkg");
  const std::string system32 = CombinePath(folder.Path(), "KelpRegSystem32\\System32");
  // The files are written out of order, one of them in a subfolder. The result must be sorted,
  // with "drivers\x.sys" after "b.dll".
  for (const char* name : {"b.dll", "drivers\\x.sys", "a.dll"}) {
    const std::string path = CombinePath(system32, name);
    CreateDirectoryChain(path);
    ASSERT_TRUE(WriteWholeFile(path, "x"));
  }
  EXPECT_EQ(ListCapturedFiles(folder.Path()),
            (std::vector<std::string>{"a.dll", "b.dll", "drivers\\x.sys"}));
  TempFolder empty("empty");
  // A folder without the captured tree gives an empty list, not a failure.
  EXPECT_TRUE(ListCapturedFiles(empty.Path()).empty());
}

TEST(PackageFiles, ReadsTheProgramSettingWhenThereIsASettingsFile) {
  TempFolder folder("ini");
  std::string value = "untouched";
  EXPECT_FALSE(ReadProgramSetting(folder.Path(), value));
  std::string inCodePage;  // the settings file is in the code page (GBK)
  // [Other] also has a path key, so only the one under [ExePro] may be taken.
  ASSERT_TRUE(SystemCodePage().FromUtf8("[Other]\r\npath=no\r\n[ExePro]\r\npath=bin\\应用.exe\r\n",
                                        inCodePage));
  ASSERT_TRUE(WriteWholeFile(CombinePath(folder.Path(), "Navolet.ini"), inCodePage));
  ASSERT_TRUE(ReadProgramSetting(folder.Path(), value));
  EXPECT_EQ(value, "bin\\应用.exe");
  // A settings file in UTF-16 (a program path outside the code page).
  ASSERT_TRUE(WriteWholeFile(CombinePath(folder.Path(), "Navolet.ini"),
                             "\xFF\xFE[\0E\0x\0e\0P\0r\0o\0]\0\n\0p\0a\0t\0h\0=\0\x5C\xD5\n\0"s));
  ASSERT_TRUE(ReadProgramSetting(folder.Path(), value));
  EXPECT_EQ(value, "한");
}

}  // namespace
