// The package output as the dialog and the command-line program use it:
// path checks, relative program path, settings file and launcher image.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileSystem.h"
#include "PackageOutput.h"
#include "TempFolder.h"
#include "PackageFiles.h"
#include "UnicodeText.h"
#include "UniqueHandle.h"
#include "WideText.h"

using namespace std::string_literals;

namespace {

// The launcher of this build, by its Linux path under Wine's Z: drive.
std::string BuiltLauncherPath() {
  std::string path = std::string("Z:") + QUILLAN_LAUNCHER_IMAGE;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The names in folder, without "." and "..".
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  UniqueFind find(FindFirstFileW(WidePath(folder + "\\*").c_str(), &entry));
  if (!find) return names;
  do {
    const std::string name = Utf8(entry.cFileName, wcslen(entry.cFileName));
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find.Get(), &entry));
  return names;
}

// A text in the system code page, as the settings file holds it.
std::string InCodePage(const std::string& utf8) {
  std::string bytes;
  EXPECT_TRUE(SystemCodePage().FromUtf8(utf8, bytes)) << utf8;
  return bytes;
}

// An install folder with a program below bin\ and a sibling folder whose
// name starts with the install folder's name.
class PackageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    install = root.Path() + "\\Game";
    ASSERT_TRUE(CreateDirectoryW(WidePath(install).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(WidePath(install + "\\Bin").c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(install + "\\Bin\\App.exe", "MZ"));
    ASSERT_TRUE(CreateDirectoryW(WidePath(root.Path() + "\\Games").c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(root.Path() + "\\Games\\x.exe", "MZ"));
    ASSERT_TRUE(WriteWholeFile(root.Path() + "\\plain.txt", "x"));
  }
  TempFolder root{"pkg"};
  std::string install;
};

TEST_F(PackageFolder, PathChecksInTheDialogsOrder) {
  const std::string& r = root.Path();
  struct Case {
    std::string installDir, program;
    PackagePathCheck expected;
  } cases[] = {
      {install, install + "\\Bin\\App.exe", PackagePathCheck::Accepted},
      {install, r + "\\game\\bIN\\app.EXE", PackagePathCheck::Accepted},  // case ignored
      {install + "\\", install + "\\Bin\\App.exe", PackagePathCheck::Accepted},
      {r + "\\Nowhere", install + "\\Bin\\App.exe", PackagePathCheck::InstallDirMissing},
      {"", install + "\\Bin\\App.exe", PackagePathCheck::InstallDirMissing},
      {r + "\\plain.txt", install + "\\Bin\\App.exe", PackagePathCheck::InstallDirNotFolder},
      {install, install + "\\Bin\\None.exe", PackagePathCheck::ProgramMissing},
      {install, "", PackagePathCheck::ProgramMissing},
      {install, install + "\\Bin", PackagePathCheck::ProgramIsFolder},
      {install, r + "\\plain.txt", PackagePathCheck::ProgramOutsideInstallDir},
      // The folder-boundary rule: Game is a prefix of Games but not its folder.
      {install, r + "\\Games\\x.exe", PackagePathCheck::ProgramOutsideInstallDir},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, CheckPackagePaths(c.installDir, c.program))
        << c.installDir << " | " << c.program;
  }
}

TEST(RelativeProgramPath, InstallDirectoryTakenOffAtTheFolderBoundary) {
  struct Case {
    const char* installDir;
    const char* program;
    const char* expected;
  } cases[] = {
      {"D:\\Apps\\Editor", "D:\\Apps\\Editor\\bin\\edit.exe", "bin\\edit.exe"},
      {"D:\\Apps\\Editor", "d:\\apps\\editor\\Edit.EXE", "Edit.EXE"},
      {"D:\\", "D:\\edit.exe", "edit.exe"},
      {"D:\\软件", "D:\\软件\\程序\\启动.exe", "程序\\启动.exe"},
      {"D:\\Game", "D:\\Games\\x.exe", ""},
      {"D:\\Game", "D:\\Other\\x.exe", ""},
      // 抃 ends in the byte 0x5C: it is a character, not a trailing backslash.
      {"D:\\抃", "D:\\抃x.exe", ""},
      {"D:\\抃", "D:\\抃\\x.exe", "x.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, RelativeProgramPath(c.installDir, c.program)) << c.program;
  }
}

TEST(SettingsFile, NewFileHoldsTheProgramAndATrackedSession) {
  TempFolder folder("ini");
  ASSERT_TRUE(WriteSettingsFile(folder.Path(), "bin\\edit.exe"));
  EXPECT_EQ("[ExePro]\r\npath=bin\\edit.exe\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n",
            ReadWholeFile(folder.Path() + "\\Navolet.ini"));
}

TEST(SettingsFile, ExistingFileKeepsItsOtherSectionsAndKeys) {
  struct Case {
    std::string before;
    std::string after;
  };
  const Case kCases[] = {
      {"[其他]\r\na=運\r\n[ExePro]\r\npath=old.exe\r\nkeep=yes\r\n",
       "[其他]\r\na=運\r\n[ExePro]\r\npath=bin\\new.exe\r\nkeep=yes\r\n"
       "[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n"},
      // The operator's own session settings stay as they are.
      {"[Session]\r\nCleanUp=0\r\n[ExePro]\r\npath=old.exe\r\n",
       "[Session]\r\nCleanUp=0\r\n[ExePro]\r\npath=bin\\new.exe\r\n"},
  };
  for (const Case& c : kCases) {
    TempFolder folder("ini");
    const std::string ini = folder.Path() + "\\Navolet.ini";
    // The file is in the code page (GBK), the texts here in UTF-8.
    ASSERT_TRUE(WriteWholeFile(ini, InCodePage(c.before)));
    ASSERT_TRUE(WriteSettingsFile(folder.Path() + "\\", "bin\\new.exe"));
    EXPECT_EQ(InCodePage(c.after), ReadWholeFile(ini)) << c.before;
  }
}

// A program path beyond ASCII makes the file UTF-16 LE with its mark, the
// lines it had kept, even where the code page spells it: a machine of
// another code page would read another name. The launcher's reader takes
// both.
TEST(SettingsFile, AProgramPathBeyondAsciiMakesTheFileUnicode) {
  const auto utf16File = [](const std::string& text) {
    const std::vector<unsigned char> units = text::Utf16LeFromUtf8(text);
    return "\xFF\xFE" + std::string(units.begin(), units.end());
  };
  struct Case {
    std::string before;  // the file's bytes; empty: no file
    std::string after;   // its text after, in UTF-16
    std::string program = "程序\\한국어 😀.exe";
  };
  const Case kCases[] = {
      {"", "[ExePro]\r\npath=程序\\한국어 😀.exe\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n"},
      {"", "[ExePro]\r\npath=程序\\運.exe\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n",
       "程序\\運.exe"},
      // Lines in the code page are kept as the characters they were.
      {InCodePage("[其他]\r\na=運\r\n[ExePro]\r\npath=old.exe\r\n"),
       "[其他]\r\na=運\r\n[ExePro]\r\npath=程序\\한국어 😀.exe\r\n"
       "[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n"},
      // A file in UTF-16 already stays so, the operator's choice too.
      {utf16File("[Session]\r\nCleanUp=0\r\n"),
       "[Session]\r\nCleanUp=0\r\n[ExePro]\r\npath=程序\\한국어 😀.exe\r\n"},
  };
  for (const Case& c : kCases) {
    TempFolder folder("ini");
    const std::string ini = folder.Path() + "\\Navolet.ini";
    if (!c.before.empty()) {
      ASSERT_TRUE(WriteWholeFile(ini, c.before));
    }
    ASSERT_TRUE(WriteSettingsFile(folder.Path(), c.program));
    EXPECT_EQ(utf16File(c.after), ReadWholeFile(ini)) << c.after;
    std::string read;
    ASSERT_TRUE(ReadProgramSetting(folder.Path(), read));
    EXPECT_EQ(read, c.program);
  }
}

// The capture's environment replaces an earlier capture's section in its
// place; no variables, no section; every other section and key stays.
TEST(SettingsFile, TheEnvironmentSectionIsTheLatestCapturesOnly) {
  const std::vector<std::string> kLines = {"PATH=%PATH%;%CIDir%\\bin", "APP_HOME=%CIDir%"};
  struct Case {
    const char* what;
    std::string before;
    std::vector<std::string> lines;
    std::string after;
  };
  const Case kCases[] = {
      {"a new file", "", kLines,
       "[ExePro]\r\npath=bin\\edit.exe\r\n[Environment]\r\nPATH=%PATH%;%CIDir%\\bin\r\n"
       "APP_HOME=%CIDir%\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n"},
      {"an earlier capture's section, replaced where it was",
       "[ExePro]\r\npath=old.exe\r\n[Environment]\r\nOLD=1\r\nAPP_HOME=C:\\old\r\n[其他]\r\na=運\r\n"
       "[Session]\r\nCleanUp=0\r\n",
       kLines,
       "[ExePro]\r\npath=bin\\edit.exe\r\n[Environment]\r\nPATH=%PATH%;%CIDir%\\bin\r\n"
       "APP_HOME=%CIDir%\r\n[其他]\r\na=運\r\n[Session]\r\nCleanUp=0\r\n"},
      {"nothing captured this time",
       "[ExePro]\r\npath=old.exe\r\n[Environment]\r\nOLD=1\r\n[Session]\r\nCleanUp=0\r\n", {},
       "[ExePro]\r\npath=bin\\edit.exe\r\n[Session]\r\nCleanUp=0\r\n"},
  };
  for (const Case& c : kCases) {
    TempFolder folder("ini");
    const std::string ini = folder.Path() + "\\Navolet.ini";
    if (!c.before.empty()) {
      ASSERT_TRUE(WriteWholeFile(ini, InCodePage(c.before)));
    }
    ASSERT_TRUE(WriteSettingsFile(folder.Path(), "bin\\edit.exe", c.lines)) << c.what;
    EXPECT_EQ(InCodePage(c.after), ReadWholeFile(ini)) << c.what;
  }
}

// A variable's line beyond ASCII (a folder of any name) makes the file
// UTF-16 as a program path would, its other lines kept.
TEST(SettingsFile, AnEnvironmentLineBeyondAsciiMakesTheFileUnicode) {
  TempFolder folder("ini");
  const std::string ini = folder.Path() + "\\Navolet.ini";
  ASSERT_TRUE(WriteWholeFile(ini, InCodePage("[其他]\r\na=運\r\n")));
  ASSERT_TRUE(WriteSettingsFile(folder.Path(), "bin\\edit.exe", {"DATA=D:\\数据 한국어 😀"}));
  const std::vector<unsigned char> units = text::Utf16LeFromUtf8(
      "[其他]\r\na=運\r\n[ExePro]\r\npath=bin\\edit.exe\r\n[Environment]\r\nDATA=D:\\数据 한국어 😀\r\n"
      "[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n");
  EXPECT_EQ("\xFF\xFE" + std::string(units.begin(), units.end()), ReadWholeFile(ini));
}

TEST(ExtractLauncher, WritesTheBuildsLauncherByteForByteOverAnOldFile) {
  const std::string launcher = ReadWholeFile(BuiltLauncherPath());
  ASSERT_GT(launcher.size(), 1000u) << BuiltLauncherPath();
  TempFolder folder("exe");
  const std::string target = folder.Path() + "\\Navolet.exe";
  ASSERT_TRUE(WriteWholeFile(target, std::string(launcher.size() * 2, 'x')));
  EXPECT_NE(0, ExtractLauncher(target));
  EXPECT_TRUE(ReadWholeFile(target) == launcher);
}

TEST(ExtractLauncher, FolderThatCannotHoldTheFileGivesZero) {
  TempFolder folder("exe");
  EXPECT_EQ(0, ExtractLauncher(folder.Path() + "\\missing\\Navolet.exe"));
}

// The launcher is replaced in one step or not at all: a launcher that
// cannot be replaced whole (here held open by a reader that lets others
// write but not delete it) stays as it was, and nothing is left beside it.
TEST(ExtractLauncher, ALauncherThatCannotBeReplacedWholeStaysAsItWas) {
  TempFolder folder("exe");
  const std::string target = folder.Path() + "\\Navolet.exe";
  ASSERT_TRUE(WriteWholeFile(target, "MZ the launcher of an earlier capture"));
  {
    UniqueFile reader(CreateFileW(WidePath(target).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader);
    EXPECT_EQ(0, ExtractLauncher(target));
  }
  EXPECT_TRUE(ReadWholeFile(target) == "MZ the launcher of an earlier capture");
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"Navolet.exe"});
}

TEST_F(PackageFolder, WritePackageOutputWritesBothFilesIntoTheInstallDirectory) {
  const PackageOutputResult result = WritePackageOutput(install, root.Path() + "\\GAME\\Bin\\App.exe");
  EXPECT_TRUE(result.Complete());
  EXPECT_EQ(result.MissingFile, "");
  EXPECT_EQ("[ExePro]\r\npath=Bin\\App.exe\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n",
            ReadWholeFile(install + "\\Navolet.ini"));
  EXPECT_TRUE(ReadWholeFile(install + "\\Navolet.exe") == ReadWholeFile(BuiltLauncherPath()));
}

// A launcher beside a settings file that could not be written would look
// like a finished package: none is written, and one an earlier capture
// left stays as it was.
TEST_F(PackageFolder, ASettingsFileThatCannotBeWrittenLeavesTheLauncherAsItWas) {
  const std::string launcher = install + "\\Navolet.exe";
  ASSERT_TRUE(CreateDirectoryW(WidePath(install + "\\Navolet.ini").c_str(), nullptr));
  for (const bool earlierLauncher : {false, true}) {
    if (earlierLauncher) {
      ASSERT_TRUE(WriteWholeFile(launcher, "MZ the launcher of an earlier capture"));
    }
    const PackageOutputResult result = WritePackageOutput(install, install + "\\Bin\\App.exe");
    EXPECT_FALSE(result.SettingsWritten);
    EXPECT_FALSE(result.Complete());
    EXPECT_EQ(result.MissingFile, install + "\\Navolet.ini");
    EXPECT_EQ(PathExists(launcher), earlierLauncher);
    if (earlierLauncher) {
      EXPECT_TRUE(ReadWholeFile(launcher) == "MZ the launcher of an earlier capture");
    }
  }
}

TEST(WritePackageOutput, UnwritableInstallDirectoryIsReported) {
  TempFolder folder("gone");
  const PackageOutputResult result =
      WritePackageOutput(folder.Path() + "\\absent", folder.Path() + "\\absent\\a.exe");
  EXPECT_FALSE(result.LauncherWritten);
  EXPECT_FALSE(result.Complete());
}

}  // namespace
