// A whole capture with exclusion rules: what they cover stays out of the
// records and the package, and the result says what was left out by
// which rule.
#include "CaptureSession.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "CaptureTestOwner.h"
#include "DailyLog.h"
#include "FileSystem.h"
#include "KnownFolderTokens.h"
#include "PackageFiles.h"
#include "PackageLayout.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"

namespace {

struct Outcome {
  std::vector<std::string> records;
  // In the package: System32, then SysWOW64 as "32:...", then each known
  // folder's as "<token>:...".
  std::vector<std::string> files;
  CaptureResult result;
};

// One capture over scratch roots: the application's keys, values and
// files, an uninstall entry in an Uninstall key the installer created, an
// MRU-like value, a new config folder and a log file; in the known folders
// a settings file and a cache, shared files in a Common Files folder that
// lies inside the Program Files folder, and the install directory itself
// inside Program Files.
class CaptureExclusionTest : public ::testing::Test {
 protected:
  CaptureExclusionTest() {
    system = temp.Path() + "\\System32";
    wow64 = temp.Path() + "\\SysWOW64";
    appData = temp.Path() + "\\Roaming";
    programFiles = temp.Path() + "\\Program Files";
    commonFiles = programFiles + "\\Common Files";
    installDir = programFiles + "\\Vendor\\App";
    for (const std::string& folder : {system, wow64, appData, commonFiles, installDir}) {
      CreateDirectoryChain(folder + "\\");
    }
  }

  // program: where the capturing program lies; the log it writes
  // meanwhile lies beside it, as DailyLog keeps it.
  // The scratch roots, these known folders and rules.
  CaptureSettings SettingsFor(const ExclusionRules& rules, std::vector<CaptureFolder> knownFolders) {
    CaptureSettings settings;
    settings.Roots.UserRoot = HKEY_CURRENT_USER;
    settings.Roots.UserKey = user.Path();
    settings.Roots.MachineRoot = HKEY_CURRENT_USER;
    settings.Roots.MachineKey = machine.Path();
    settings.Roots.SystemFolder = system;
    settings.Roots.Wow64SystemFolder = wow64;
    settings.Roots.KnownFolders = std::move(knownFolders);
    settings.Exclusions = rules;
    return settings;
  }

  Outcome Capture(const ExclusionRules& rules, const std::string& program) {
    // Given in the order of the tokens: a capture finds the nested folder
    // whatever the order.
    CaptureSettings settings = SettingsFor(
        rules, {{"AppData", appData}, {"CommonFiles", commonFiles}, {"ProgramFiles", programFiles + "\\"}});
    settings.Roots.LoggingPrograms = {program};
    CaptureOwner owner;
    CaptureSession session(owner, settings);
    session.StartFirstScan();
    EXPECT_TRUE(owner.WaitFor(owner.first));

    EXPECT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\App", "Path", "x"));
    EXPECT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\App", "LastFile", "C:\\a.txt"));
    EXPECT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Uninstall\\App", "UninstallString", "x"));
    EXPECT_TRUE(SetString(HKEY_CURRENT_USER, machine.Path() + "\\Shared", "Count", "1"));
    EXPECT_TRUE(WriteWholeFile(system + "\\app.dll", "dll"));
    CreateDirectoryChain(system + "\\config\\");
    EXPECT_TRUE(WriteWholeFile(system + "\\config\\app.dat", "dat"));
    EXPECT_TRUE(WriteWholeFile(system + "\\setup.log", "log"));
    EXPECT_TRUE(WriteWholeFile(wow64 + "\\app32.dll", "dll"));
    CreateDirectoryChain(wow64 + "\\config\\");
    EXPECT_TRUE(WriteWholeFile(wow64 + "\\config\\app32.dat", "dat"));
    CreateDirectoryChain(appData + "\\Vendor\\Cache\\");
    EXPECT_TRUE(WriteWholeFile(appData + "\\Vendor\\settings.ini", "ini"));
    EXPECT_TRUE(WriteWholeFile(appData + "\\Vendor\\Cache\\blob.bin", "cache"));
    CreateDirectoryChain(commonFiles + "\\Vendor\\");
    EXPECT_TRUE(WriteWholeFile(commonFiles + "\\Vendor\\shared.dll", "shared"));
    CreateDirectoryChain(programFiles + "\\Vendor Data\\");
    EXPECT_TRUE(WriteWholeFile(programFiles + "\\Vendor Data\\data.pak", "data"));
    EXPECT_TRUE(WriteWholeFile(installDir + "\\app.exe", "exe"));
    const std::string log = DailyLogFolder(program);
    CreateDirectoryChain(log + "\\");
    EXPECT_TRUE(WriteWholeFile(log + "\\QuillanCli20261217.log", "log"));
    // The installer's own log in the same folder is the installer's.
    EXPECT_TRUE(WriteWholeFile(log + "\\setup20261217.log", "log"));

    session.FinishCapture(installDir);
    EXPECT_TRUE(owner.WaitFor(owner.done));
    Outcome outcome;
    for (const auto& record : session.Content().Records()) {
      const std::string key = record->SubKey.substr(0, user.Path().size()) == user.Path()
                                  ? "U" + record->SubKey.substr(user.Path().size())
                                  : "M" + record->SubKey.substr(machine.Path().size());
      outcome.records.push_back(record->Kind == ContentKindKey ? key : key + "|" + record->ValueName);
    }
    // The two registry watchers add their records at the same time.
    std::sort(outcome.records.begin(), outcome.records.end());
    outcome.files = ListCapturedFiles(installDir);
    for (const std::string& file : ListCapturedFiles(installDir, package::kWow64SystemFilesFolder)) {
      outcome.files.push_back("32:" + file);
    }
    for (const char* token : KnownFolderTokens()) {
      for (const std::string& file : ListCapturedFiles(installDir, package::KnownFolderFilesFolder(token))) {
        outcome.files.push_back(std::string(token) + ":" + file);
      }
    }
    outcome.result = owner.result;
    return outcome;
  }

  Outcome Capture(const ExclusionRules& rules) { return Capture(rules, ToolsProgram()); }
  std::string ToolsProgram() const { return programFiles + "\\Quillan\\QuillanCli.exe"; }

  TempFolder temp{"captureexcl"};
  ScratchRegKey user{"user"};
  ScratchRegKey machine{"machine"};
  std::string system;
  std::string wow64;
  std::string appData;
  std::string programFiles;
  std::string commonFiles;
  std::string installDir;
};

TEST_F(CaptureExclusionTest, RulesKeepNoiseOutOfRecordsAndFilesAndSayWhichRuleDidIt) {
  ExclusionRules rules;
  RuleError error;
  ASSERT_TRUE(rules.Parse("HKCU\\" + user.Path() + "\\Uninstall\\*\n"
                          "HKCU\\" + user.Path() + "\\App = LastFile\n"
                          "%SystemDir%\\config\n"
                          "%SystemDir%\\*.log\n"
                          "%AppData%\\**\\Cache\n",
                          "mine.txt", error));
  const Outcome outcome = Capture(rules);
  const CaptureResult& result = outcome.result;
  ASSERT_FALSE(result.Failed()) << result.Error;

  const std::vector<std::string> records = {"M\\Shared", "M\\Shared|Count", "U\\App", "U\\App|Path"};
  EXPECT_EQ(outcome.records, records);
  // System-folder rules hold for the 32-bit system folder too; a known
  // folder's rules for that folder.
  const std::vector<std::string> files = {"app.dll", "32:app32.dll", "AppData:Vendor\\settings.ini",
                                          "CommonFiles:Vendor\\shared.dll",
                                          "ProgramFiles:Quillan\\LOG\\setup20261217.log",
                                          "ProgramFiles:Vendor Data\\data.pak"};
  EXPECT_EQ(outcome.files, files);
  EXPECT_EQ(result.Keys, 2u);
  EXPECT_EQ(result.Values, 2u);
  EXPECT_EQ(result.Files, 2u);
  EXPECT_EQ(result.FolderFiles, 4u);

  // Uninstall\App, and Uninstall, which the installer made only for it;
  // each new config folder counts once, whatever it holds.
  EXPECT_EQ(result.Excluded.Keys, 2u);
  EXPECT_EQ(result.Excluded.Values, 1u);
  EXPECT_EQ(result.Excluded.Files, 4u);
  ASSERT_EQ(result.ExcludedByRule.size(), 5u);
  EXPECT_EQ(result.ExcludedByRule[0].Rule, "HKCU\\" + user.Path() + "\\Uninstall\\*");
  EXPECT_EQ(result.ExcludedByRule[0].Counts.Keys, 2u);
  EXPECT_EQ(result.ExcludedByRule[1].Rule, "%SystemDir%\\config");
  EXPECT_EQ(result.ExcludedByRule[1].Counts.Files, 2u);
  EXPECT_EQ(result.ExcludedByRule[2].Line, 2u);
  EXPECT_EQ(result.ExcludedByRule[3].Counts.Files, 1u);
  EXPECT_EQ(result.ExcludedByRule[3].Source, "mine.txt");
  EXPECT_EQ(result.ExcludedByRule[4].Rule, "%AppData%\\**\\Cache");
}

TEST_F(CaptureExclusionTest, WithoutRulesEverythingIsCaptured) {
  const Outcome outcome = Capture(ExclusionRules());
  ASSERT_FALSE(outcome.result.Failed()) << outcome.result.Error;
  const std::vector<std::string> records = {
      "M\\Shared",    "M\\Shared|Count", "U\\App",           "U\\App|LastFile",
      "U\\App|Path",  "U\\Uninstall",    "U\\Uninstall\\App", "U\\Uninstall\\App|UninstallString"};
  EXPECT_EQ(outcome.records, records);
  // Every known-folder file but the install directory's (the package
  // holds those already) and the capturing program's log.
  const std::vector<std::string> files = {"app.dll", "config\\app.dat", "setup.log", "32:app32.dll",
                                          "32:config\\app32.dat", "AppData:Vendor\\Cache\\blob.bin",
                                          "AppData:Vendor\\settings.ini",
                                          "CommonFiles:Vendor\\shared.dll",
                                          "ProgramFiles:Quillan\\LOG\\setup20261217.log",
                                          "ProgramFiles:Vendor Data\\data.pak"};
  EXPECT_EQ(outcome.files, files);
  EXPECT_EQ(outcome.result.Excluded.Total(), 0u);
  EXPECT_TRUE(outcome.result.ExcludedByRule.empty());
}

// A font an installer puts into the Fonts folder is captured below its
// own token; the built-in list keeps the file (it leaves out only the
// font's registration, which names the reference machine's copy).
TEST_F(CaptureExclusionTest, ANewFontLandsBelowItsOwnTokenAndTheBuiltInListKeepsIt) {
  const std::string fonts = temp.Path() + "\\Windows\\Fonts";
  CreateDirectoryChain(fonts + "\\");
  ASSERT_TRUE(WriteWholeFile(fonts + "\\arial.ttf", "the machine's"));
  const CaptureSettings settings = SettingsFor(DefaultExclusionRules(), {{kFontsToken, fonts}});
  CaptureOwner owner;
  CaptureSession session(owner, settings);
  session.StartFirstScan();
  ASSERT_TRUE(owner.WaitFor(owner.first));
  ASSERT_TRUE(WriteWholeFile(fonts + "\\Quillan Test Sans.ttf", "font"));
  session.FinishCapture(installDir);
  ASSERT_TRUE(owner.WaitFor(owner.done));
  ASSERT_FALSE(owner.result.Failed()) << owner.result.Error;

  EXPECT_EQ(ListCapturedFiles(installDir, package::KnownFolderFilesFolder(kFontsToken)),
            std::vector<std::string>{"Quillan Test Sans.ttf"});
  EXPECT_EQ(ReadWholeFile(installDir + "\\KelpRegSystem32\\Fonts\\Quillan Test Sans.ttf"), "font");
  EXPECT_EQ(owner.result.FolderFiles, 1u);
}

// Operators drop the capture programs anywhere: at the drive root or in
// the profile folder (above every watched folder), on the Desktop, below
// Program Files or below a known folder. Each watched folder is walked
// whole from all of them; only the program's own log stays out.
enum class ProgramPlace { Root, Desktop, ProgramFiles, KnownFolder };

class CaptureFromAnyPlaceTest : public CaptureExclusionTest,
                                public ::testing::WithParamInterface<ProgramPlace> {};

TEST_P(CaptureFromAnyPlaceTest, EveryWatchedFolderIsWalkedAndOnlyTheProgramsLogStaysOut) {
  std::string program;
  std::string installerLog;  // the installer's log beside the program's, in the package
  switch (GetParam()) {
    case ProgramPlace::Root: program = temp.Path() + "\\QuillanCli.exe"; break;
    case ProgramPlace::Desktop: program = temp.Path() + "\\Desktop\\QuillanCli.exe"; break;
    case ProgramPlace::ProgramFiles:
      program = programFiles + "\\QuillanCli.exe";
      installerLog = "ProgramFiles:LOG\\setup20261217.log";
      break;
    case ProgramPlace::KnownFolder:
      program = appData + "\\Tools\\QuillanCli.exe";
      installerLog = "AppData:Tools\\LOG\\setup20261217.log";
      break;
  }
  const Outcome outcome = Capture(ExclusionRules(), program);
  ASSERT_FALSE(outcome.result.Failed()) << outcome.result.Error;
  std::vector<std::string> expected = {"app.dll", "config\\app.dat", "setup.log", "32:app32.dll",
                                       "32:config\\app32.dat"};
  std::vector<std::string> known = {"AppData:Vendor\\Cache\\blob.bin", "AppData:Vendor\\settings.ini",
                                    "CommonFiles:Vendor\\shared.dll",
                                    "ProgramFiles:Vendor Data\\data.pak"};
  if (!installerLog.empty()) known.push_back(installerLog);
  std::sort(known.begin(), known.end());
  expected.insert(expected.end(), known.begin(), known.end());
  EXPECT_EQ(outcome.files, expected);
  EXPECT_EQ(outcome.result.Files, 5u);
  EXPECT_EQ(outcome.result.FolderFiles, known.size());
}

INSTANTIATE_TEST_SUITE_P(Places, CaptureFromAnyPlaceTest,
                         ::testing::Values(ProgramPlace::Root, ProgramPlace::Desktop,
                                           ProgramPlace::ProgramFiles, ProgramPlace::KnownFolder));

}  // namespace
