// One capture to a written package, as both front ends run it: the paths
// are checked before the second scan, the package output is written only
// after a capture that did not fail, and the lists left out and the words
// for them are the same for either front end.
#include "PackageCapture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureTestOwner.h"
#include "CaptureTexts.h"
#include "FileSystem.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"

namespace {

// Scratch roots without known folders, an install directory with its
// program, and a program outside it.
class PackageCaptureTest : public ::testing::Test {
 protected:
  PackageCaptureTest() {
    system = temp.Path() + "\\System32";
    installDir = temp.Path() + "\\Install";
    program = installDir + "\\Bin\\App.exe";
    CreateDirectoryChain(system + "\\");
    CreateDirectoryChain(installDir + "\\Bin\\");
    WriteWholeFile(program, "MZ");
    WriteWholeFile(temp.Path() + "\\Outside.exe", "MZ");
    settings.Roots.UserKey = user.Path();
    settings.Roots.MachineRoot = HKEY_CURRENT_USER;
    settings.Roots.MachineKey = machine.Path();
    settings.Roots.SystemFolder = system;
    settings.Roots.Wow64SystemFolder.clear();
    settings.Roots.KnownFolders.clear();
  }

  void RunFirstScan(PackageCapture& capture) {
    capture.StartFirstScan();
    ASSERT_TRUE(owner.WaitFor(owner.first));
    ASSERT_EQ(owner.firstError, "");
  }

  bool PackageOutputExists() const {
    return PathExists(installDir + "\\Navolet.ini") || PathExists(installDir + "\\Navolet.exe");
  }

  TempFolder temp{"pkgcapture"};
  ScratchRegKey user{"user"};
  ScratchRegKey machine{"machine"};
  std::string system;
  std::string installDir;
  std::string program;
  CaptureSettings settings;
  CaptureOwner owner;
};

TEST_F(PackageCaptureTest, AcceptedPathsGiveACaptureAndThenTheWholePackage) {
  ScratchRegKey environment("environment");
  settings.Roots.EnvironmentKeys = {{HKEY_CURRENT_USER, environment.Path()}};
  PackageCapture capture(owner, settings);
  RunFirstScan(capture);
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\App", "Path", "x"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, environment.Path(), "APP_HOME", installDir));
  ASSERT_EQ(capture.AcceptPaths(installDir, program), PackagePathCheck::Accepted);
  ASSERT_TRUE(capture.FinishCapture());
  ASSERT_TRUE(owner.WaitFor(owner.done));
  ASSERT_FALSE(owner.result.Failed()) << owner.result.Error;
  EXPECT_EQ(owner.result.ContentFile, installDir + "\\KelpRegSystem32\\Registry\\KelpReg.fcr");
  EXPECT_EQ(capture.InstallDir(), installDir);
  EXPECT_EQ(capture.RelativeProgram(), "Bin\\App.exe");
  // The capture alone writes no package output; the owner asks for it.
  EXPECT_FALSE(PackageOutputExists());

  const PackageOutputResult output = capture.WriteOutput();
  EXPECT_TRUE(output.Complete());
  EXPECT_EQ(output.MissingFile, "");
  const std::string settingsFile = ReadWholeFile(installDir + "\\Navolet.ini");
  EXPECT_NE(settingsFile.find("path=Bin\\App.exe"), std::string::npos);
  EXPECT_NE(settingsFile.find("[Environment]\r\nAPP_HOME=%CIDir%\r\n"), std::string::npos) << settingsFile;
  EXPECT_TRUE(PathExists(installDir + "\\Navolet.exe"));
}

// A refused path starts no second scan: the owner may correct it and try
// again, and nothing is written meanwhile.
TEST_F(PackageCaptureTest, RefusedPathsStartNothingAndAnotherTryIsTaken) {
  PackageCapture capture(owner, settings);
  RunFirstScan(capture);
  EXPECT_EQ(capture.AcceptPaths(installDir, temp.Path() + "\\Outside.exe"),
            PackagePathCheck::ProgramOutsideInstallDir);
  EXPECT_EQ(capture.AcceptPaths(installDir + "\\Absent", program), PackagePathCheck::InstallDirMissing);
  EXPECT_FALSE(capture.FinishCapture());
  EXPECT_EQ(capture.InstallDir(), "");
  const PackageOutputResult early = capture.WriteOutput();
  EXPECT_FALSE(early.SettingsWritten);
  EXPECT_FALSE(early.Complete());
  EXPECT_FALSE(PackageOutputExists());

  ASSERT_EQ(capture.AcceptPaths(installDir, program), PackagePathCheck::Accepted);
  ASSERT_TRUE(capture.FinishCapture());
  ASSERT_TRUE(owner.WaitFor(owner.done));
  EXPECT_FALSE(owner.result.Failed()) << owner.result.Error;
  EXPECT_TRUE(capture.WriteOutput().Complete());
  // The refused tries started no scan of their own: one report only.
  EXPECT_EQ(owner.done.load(), 1);
}

// Without a content file there is no package: no settings file and no
// launcher that would make it look finished.
TEST_F(PackageCaptureTest, AFailedCaptureWritesNoPackageOutput) {
  settings.SaveContent = [](const ContentRegFile&, const std::string&) -> DWORD {
    return ERROR_DISK_FULL;
  };
  PackageCapture capture(owner, settings);
  RunFirstScan(capture);
  ASSERT_EQ(capture.AcceptPaths(installDir, program), PackagePathCheck::Accepted);
  ASSERT_TRUE(capture.FinishCapture());
  ASSERT_TRUE(owner.WaitFor(owner.done));
  ASSERT_TRUE(owner.result.Failed());
  const PackageOutputResult output = capture.WriteOutput();
  EXPECT_FALSE(output.Complete());
  EXPECT_EQ(output.MissingFile, installDir + "\\Navolet.ini");
  EXPECT_FALSE(PackageOutputExists());
}

// Only the lists with entries, always in the same order, whichever are
// empty; a long list shows its first ten entries and counts the rest.
TEST(LeftOutTexts, TheNonEmptyListsInTheFrontEndsOrder) {
  CaptureResult result;
  EXPECT_TRUE(LeftOutLists(result).empty());
  EXPECT_TRUE(LeftOutTexts(result).empty());
  result.UnreadableFolders = {"C:\\F"};
  result.RefusedValues = {"HKCU\\A\\v", "HKCU\\A\\w"};
  for (int i = 0; i < 12; ++i) result.UnreadableKeys.push_back("HKCU\\K" + std::to_string(i));
  std::vector<std::vector<std::string>> expected = {
      {"无法读取的值 2 个：", "  HKCU\\A\\v", "  HKCU\\A\\w"},
      {"无法读取的注册表键 12 个："},
      {"无法读取的文件夹 1 个：", "  C:\\F"}};
  for (int i = 0; i < 10; ++i) expected[1].push_back("  HKCU\\K" + std::to_string(i));
  expected[1].push_back("  ……另有 2 个");
  EXPECT_EQ(LeftOutTexts(result), expected);

  result.UncopiedFiles = {"C:\\x.dll"};
  ASSERT_EQ(LeftOutLists(result).size(), 4u);
  EXPECT_TRUE(LeftOutLists(result)[1].Kind == LeftOutKind::UncopiedFiles);
  EXPECT_EQ(LeftOutTexts(result)[1], (std::vector<std::string>{"无法复制的文件 1 个：", "  C:\\x.dll"}));
}

TEST(PackagePathMessage, MissingAndInvalidTexts) {
  const char kMissing[] = "游戏安装路径不存在，请检查！";
  const char kInvalid[] = "游戏安装路径非法，请检查！";
  EXPECT_STREQ("", PackagePathMessage(PackagePathCheck::Accepted));
  EXPECT_STREQ(kMissing, PackagePathMessage(PackagePathCheck::InstallDirMissing));
  EXPECT_STREQ(kMissing, PackagePathMessage(PackagePathCheck::ProgramMissing));
  EXPECT_STREQ(kInvalid, PackagePathMessage(PackagePathCheck::InstallDirNotFolder));
  EXPECT_STREQ(kInvalid, PackagePathMessage(PackagePathCheck::ProgramIsFolder));
  EXPECT_STREQ(kInvalid, PackagePathMessage(PackagePathCheck::ProgramOutsideInstallDir));
}

}  // namespace
