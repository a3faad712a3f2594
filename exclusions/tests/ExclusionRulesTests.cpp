/*
 * Tests how rule text becomes ExclusionRules, and how the built-in list behaves once an
 * ExclusionMatcher is built from it. The root token at the start of a line picks a registry root
 * or a file tree. A line with '=' names a value, and a line without one names a key or a file
 * path. Each parsed rule keeps its source name, its 1-based line and its trimmed text. A failed
 * Parse reports the line and the problem and adds nothing from that file. The default-list tests
 * first parse the list, then check that each rule has a "# " comment above it, then check which
 * sample paths the matcher excludes.
 */
#include "ExclusionRules.h"

#include <gtest/gtest.h>

#include <string>

#include "ContentRootKey.h"
#include "ExclusionMatcher.h"

namespace {

using namespace std::string_literals;

// The input mixes CRLF and LF endings, pads a line with spaces, indents a comment, spells a root
// in lower case and ends without a newline. Ten lines give seven rules, because comment and blank
// lines are skipped but still counted.
TEST(ExclusionRules, ReadsTheThreeKindsAndSkipsCommentsAndBlankLines) {
  const std::string text =
      "# a comment\r\n"
      "\r\n"
      "  HKEY_CURRENT_USER\\Software\\Vendor\\Cache\\  \r\n"
      "   # an indented comment\n"
      "hklm\\Software\\Microsoft\\Cryptography\\RNG = Seed\n"
      "HKCR\\Installer\n"
      "%systemdir%\\LogFiles\n"
      "HKCU\\Software\\Vendor = C:\\path=with\\equals\n"
      "%localappdata%\\Temp\n"
      "%ProgramFilesX86%\\Vendor\\Cache";
  ExclusionRules rules;
  RuleError error;
  ASSERT_TRUE(rules.Parse(text, "mine.txt", error)) << error.Line;
  ASSERT_EQ(rules.Size(), 7u);
  const auto& r = rules.Rules();

  EXPECT_EQ(r[0].Kind, RuleKind::Key);
  ASSERT_EQ(r[0].Places.size(), 1u);
  EXPECT_EQ(r[0].Places[0].Root, kRootCurrentUser);
  // Path loses the root, the surrounding spaces and the trailing backslash. Text, checked next,
  // loses only the spaces.
  EXPECT_EQ(r[0].Places[0].Path, "Software\\Vendor\\Cache");
  EXPECT_EQ(r[0].Text, "HKEY_CURRENT_USER\\Software\\Vendor\\Cache\\");
  EXPECT_EQ(r[0].Source, "mine.txt");
  EXPECT_EQ(r[0].Line, 3u);

  EXPECT_EQ(r[1].Kind, RuleKind::Value);
  // Lower-case "hklm" names the same root as HKLM, and the spaces around '=' are trimmed from both
  // sides.
  EXPECT_EQ(r[1].Places[0].Root, kRootLocalMachine);
  EXPECT_EQ(r[1].Places[0].Path, "Software\\Microsoft\\Cryptography\\RNG");
  EXPECT_EQ(r[1].ValueName, "Seed");
  EXPECT_EQ(r[1].Line, 5u);

  // HKEY_CLASSES_ROOT is the two Classes keys the capture walks.
  EXPECT_EQ(r[2].Kind, RuleKind::Key);
  ASSERT_EQ(r[2].Places.size(), 2u);
  EXPECT_EQ(r[2].Places[0].Root, kRootCurrentUser);
  EXPECT_EQ(r[2].Places[0].Path, "Software\\Classes\\Installer");
  EXPECT_EQ(r[2].Places[1].Root, kRootLocalMachine);
  EXPECT_EQ(r[2].Places[1].Path, "Software\\Classes\\Installer");

  EXPECT_EQ(r[3].Kind, RuleKind::FilePath);
  // %systemdir% gives file root 0, the same root the default-list cases below use for paths under
  // the system folder.
  EXPECT_EQ(r[3].Places[0].Root, 0u);
  EXPECT_EQ(r[3].Places[0].Path, "LogFiles");

  // Only the first '=' separates: a value name may hold more.
  EXPECT_EQ(r[4].Places[0].Path, "Software\\Vendor");
  EXPECT_EQ(r[4].ValueName, "C:\\path=with\\equals");

  // A known folder's token, whatever its letter case, is a tree of its own.
  EXPECT_EQ(r[5].Kind, RuleKind::FilePath);
  EXPECT_EQ(r[5].Places[0].Root, KnownFolderTree("LocalAppData"));
  EXPECT_EQ(r[5].Places[0].Path, "Temp");
  EXPECT_EQ(r[6].Places[0].Root, KnownFolderTree("ProgramFilesX86"));
  // Each token is its own tree, so a path under one never matches a rule written for another.
  EXPECT_NE(KnownFolderTree("LocalAppData"), kSystemFolderTree);
  EXPECT_NE(KnownFolderTree("LocalAppData"), KnownFolderTree("ProgramFilesX86"));
}

TEST(ExclusionRules, BadLinesNameTheirLineAndKeepNothingOfTheFile) {
  struct Case {
    std::string text;
    unsigned line;
    RuleProblem problem;
  };
  // The cases cover several distinctions. HKEY_USERS and a path with no root both count as unknown
  // roots, and so do an unknown or empty %token% and a folder name written without percent signs.
  // A root followed by nothing, or by a lone backslash, has no path. A doubled backslash leaves an
  // empty name. "**" must stand alone as a segment. A value name is allowed only in the registry.
  const Case cases[] = {
      {"HKCU\\Software\\A\nHKXX\\Software\\B\n", 2, RuleProblem::UnknownRoot},
      {"HKEY_USERS\\.DEFAULT\\Software", 1, RuleProblem::UnknownRoot},
      {"Software\\Vendor", 1, RuleProblem::UnknownRoot},
      {"# c\n\nHKLM\n", 3, RuleProblem::NoPath},
      {"%SystemDir%\\", 1, RuleProblem::NoPath},
      {"HKCU\\Software\\\\Vendor", 1, RuleProblem::EmptyName},
      {"HKCU\\Software\\Ven**dor", 1, RuleProblem::BadDoubleStar},
      {"HKCU\\Software\\***", 1, RuleProblem::BadDoubleStar},
      {"HKCU\\Software\\Vendor =  ", 1, RuleProblem::EmptyValueName},
      {"%SystemDir%\\config = SAM", 1, RuleProblem::ValueNotInRegistry},
      {"%AppData%\\Vendor = x", 1, RuleProblem::ValueNotInRegistry},
      {"%AppData%", 1, RuleProblem::NoPath},
      {"%Desktop%\\Vendor", 1, RuleProblem::UnknownRoot},
      {"%%\\Vendor", 1, RuleProblem::UnknownRoot},
      {"AppData\\Vendor", 1, RuleProblem::UnknownRoot},
      {"HKCU\\Software\\Vendor = **", 1, RuleProblem::DoubleStarValue},
      {"HKCU\\Software\\A\nHKCU\\Soft\0ware\n"s, 2, RuleProblem::ZeroByte},
      // Code-page bytes the front end did not decode (中 in GBK).
      {"HKCU\\Software\\A\n# \xD6\xD0\n"s, 2, RuleProblem::NotUtf8},
  };
  for (const Case& c : cases) {
    ExclusionRules rules;
    RuleError error;
    EXPECT_FALSE(rules.Parse(c.text, "rules.txt", error)) << c.text;
    EXPECT_EQ(error.Line, c.line) << c.text;
    EXPECT_EQ(error.Problem, c.problem) << c.text;
    EXPECT_EQ(error.Source, "rules.txt");
    EXPECT_TRUE(rules.Empty()) << c.text;
  }
}

// The second file's valid first line is not added either. Rules from an earlier successful Parse
// stay, and error.Text holds the offending line without its newline.
TEST(ExclusionRules, AFailedFileLeavesTheRulesReadBefore) {
  ExclusionRules rules;
  RuleError error;
  ASSERT_TRUE(rules.Parse("HKCU\\Software\\A\n", "first.txt", error));
  EXPECT_FALSE(rules.Parse("HKCU\\Software\\B\nnonsense\n", "second.txt", error));
  ASSERT_EQ(rules.Size(), 1u);
  EXPECT_EQ(rules.Rules()[0].Source, "first.txt");
  EXPECT_EQ(error.Text, "nonsense");
}

// The characters take two, three and four bytes of UTF-8, and the last one is a combining accent.
// Trimming spaces around '=' and the trailing backslash must not cut into any of them.
TEST(ExclusionRules, CharactersOfSeveralBytesStayWhole) {
  ExclusionRules rules;
  RuleError error;
  ASSERT_TRUE(rules.Parse("HKCU\\Software\\運行 ®\\ = 한국어 😀\n%AppData%\\𠀀\\e\u0301\n",
                          "unicode.txt", error));
  ASSERT_EQ(rules.Size(), 2u);
  // The space inside the key name stays, and only the backslash before " = " is dropped.
  EXPECT_EQ(rules.Rules()[0].Places[0].Path, "Software\\運行 ®");
  EXPECT_EQ(rules.Rules()[0].ValueName, "한국어 😀");
  EXPECT_EQ(rules.Rules()[1].Places[0].Path, "𠀀\\e\u0301");
}

// The built-in list: every line parses, every rule says why it is there,
// and it covers the noise an installation leaves without touching what
// an application itself writes.
TEST(DefaultExclusions, EveryRuleParsesAndHasACommentAbove) {
  ExclusionRules rules;
  RuleError error;
  // On failure the message shows the line number and text, because the built-in list is only known
  // as one string.
  ASSERT_TRUE(rules.Parse(DefaultExclusionsText(), kDefaultExclusionsSource, error))
      << "line " << error.Line << ": " << error.Text;
  // DefaultExclusionRules() must hold the same number of rules as a fresh parse of the same text.
  EXPECT_EQ(DefaultExclusionRules().Size(), rules.Size());
  ASSERT_GT(rules.Size(), 40u);

  const std::string_view text = DefaultExclusionsText();
  std::vector<std::string> lines;
  // Splits on '\n' only. A final newline adds no empty entry, because the loop stops once start
  // reaches the end, and a '\r' would stay on its line.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (const ExclusionRule& rule : rules.Rules()) {
    ASSERT_GE(rule.Line, 2u);
    const std::string& above = lines[rule.Line - 2];
    // A comment means '#', a space, and at least one more character.
    EXPECT_TRUE(above.size() > 2 && above[0] == '#' && above[1] == ' ')
        << "no comment above line " << rule.Line << ": " << rule.Text;
  }
}

// Each case gives a root, a path, an optional value name and whether some default rule must
// exclude it. Pairs such as Uninstall against UninstallHelper, RNG's Seed against Other, and Temp
// in different trees check where each rule stops.
TEST(DefaultExclusions, CoverInstallerAndShellNoiseButNotTheApplication) {
  struct Case {
    std::uint32_t root;  // a registry root, or a file tree
    std::string path;
    std::string value;  // empty: the key itself
    bool excluded;
  };
  // cv ends in a backslash, so appending a name gives a full subkey path.
  const std::string cv = "Software\\Microsoft\\Windows\\CurrentVersion\\";
  const std::string guid = "{6C0A5B1E-2F3D-4B7A-9C1D-0E4F5A6B7C8D}";
  const std::uint32_t appData = KnownFolderTree("AppData");
  const std::uint32_t localAppData = KnownFolderTree("LocalAppData");
  const std::uint32_t programData = KnownFolderTree("ProgramData");
  const Case cases[] = {
      // Windows Installer, per machine and per user.
      {kRootLocalMachine, "Software\\Classes\\Installer\\Products\\E1B5A0C6D3F2A7B4", "", true},
      {kRootLocalMachine, cv + "Installer\\UserData\\S-1-5-18\\Products\\E1B5A0C6D3F2A7B4\\InstallProperties",
       "LocalPackage", true},
      {kRootCurrentUser, "Software\\Microsoft\\Installer\\Products\\E1B5A0C6D3F2A7B4", "", true},
      {kRootCurrentUser, "Software\\Classes\\Installer\\Features\\E1B5A0C6D3F2A7B4", "", true},
      // Uninstall entries, and the boundary of the name.
      {kRootLocalMachine, cv + "Uninstall\\" + guid, "UninstallString", true},
      {kRootLocalMachine, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App", "", true},
      {kRootCurrentUser, cv + "Uninstall\\App", "", true},
      {kRootLocalMachine, cv + "UninstallHelper\\App", "", false},
      // Explorer's history.
      {kRootCurrentUser, cv + "Explorer\\RunMRU", "a", true},
      {kRootCurrentUser, cv + "Explorer\\RecentDocs\\.txt", "", true},
      {kRootCurrentUser, cv + "Explorer\\UserAssist\\{CEBFF5CD-ACE2-4F4F-9178-9926F41749EA}\\Count", "", true},
      {kRootCurrentUser, cv + "Explorer\\ComDlg32\\OpenSavePidlMRU\\exe", "0", true},
      {kRootCurrentUser, cv + "Explorer\\ComDlg32\\LastVisitedPidlMRU", "MRUListEx", true},
      {kRootCurrentUser, "Software\\Microsoft\\Windows\\Shell\\BagMRU\\0", "", true},
      {kRootCurrentUser, "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache",
       "C:\\Apps\\Editor\\edit.exe.FriendlyAppName", true},
      {kRootCurrentUser, cv + "Explorer\\FileExts\\.txt\\OpenWithList", "a", true},
      // Windows itself.
      {kRootLocalMachine, cv + "WindowsUpdate\\Auto Update\\Results\\Detect", "", true},
      {kRootLocalMachine, "Software\\Microsoft\\Windows Defender\\Signature Updates", "", true},
      {kRootLocalMachine, "Software\\Microsoft\\Cryptography\\RNG", "Seed", true},
      {kRootLocalMachine, "Software\\Microsoft\\Cryptography\\RNG", "Other", false},
      {kRootLocalMachine, cv + "Group Policy\\History", "", true},
      {kRootLocalMachine, "Software\\Microsoft\\Tracing\\setup_RASAPI32", "", true},
      // A font's registration, per machine (both views) and per user; its
      // file is the package's (KelpRegSystem32\Fonts).
      {kRootLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Quillan Test Sans (TrueType)",
       true},
      {kRootLocalMachine, "Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
       "Quillan Test Sans (TrueType)", true},
      {kRootCurrentUser, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Quillan Test Sans (TrueType)",
       true},
      {kRootLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", "Quillan", false},
      {KnownFolderTree("Fonts"), "QuillanTestSans.ttf", "", false},
      {0, "config\\SOFTWARE.LOG1", "", true},
      {0, "LogFiles\\WMI\\RtBackup\\x.etl", "", true},
      {0, "wbem\\Repository\\OBJECTS.DATA", "", true},
      {0, "CatRoot2\\edb.log", "", true},
      {0, "Tasks\\Vendor Updater", "", true},
      // What applications write.
      {kRootCurrentUser, "Software\\Vendor\\Editor\\Settings", "Theme", false},
      {kRootLocalMachine, cv + "App Paths\\edit.exe", "", false},
      {kRootLocalMachine, cv + "Run", "EditorTray", false},
      {kRootLocalMachine, "Software\\Classes\\.edit", "", false},
      {kRootLocalMachine, "Software\\Classes\\Editor.Document\\shell\\open\\command", "@", false},
      {kRootCurrentUser, cv + "Explorer\\FileExts\\.edit", "", false},
      {0, "editcore.dll", "", false},
      {0, "drivers\\editflt.sys", "", false},
      // The known folders: Windows' own state, temp, caches, logs, browsers.
      {appData, "Microsoft\\Windows\\Recent\\setup.lnk", "", true},
      {appData, "Microsoft\\Windows\\Start Menu\\Programs\\Editor\\Editor.lnk", "", true},
      {localAppData, "Microsoft\\Windows\\Explorer\\thumbcache_256.db", "", true},
      {localAppData, "Temp\\setup-1234\\x.tmp", "", true},
      {localAppData, "Vendor\\Editor\\Cache\\f_000001", "", true},
      {appData, "Vendor\\Editor\\Logs\\today.txt", "", true},
      {localAppData, "CrashDumps\\edit.exe.1234.dmp", "", true},
      {localAppData, "Google\\Chrome\\User Data\\Default\\History", "", true},
      {programData, "Microsoft\\Windows\\Start Menu\\Programs\\Editor.lnk", "", true},
      {programData, "Package Cache\\{6C0A5B1E}\\editor.msi", "", true},
      // Each rule holds in its own tree only.
      {0, "Temp\\x.tmp", "", false},
      {appData, "Temp\\x.tmp", "", false},
      // What applications keep there.
      {appData, "Vendor\\Editor\\settings.ini", "", false},
      {appData, "Vendor\\CacheTool\\settings.ini", "", false},
      {localAppData, "Vendor\\Editor\\licence.dat", "", false},
      {programData, "Vendor\\Editor\\machine.cfg", "", false},
      {KnownFolderTree("CommonFiles"), "Vendor\\Shared\\core.dll", "", false},
      {KnownFolderTree("ProgramFilesX86"), "Vendor\\Editor Data\\data.pak", "", false},
  };
  const ExclusionMatcher matcher(DefaultExclusionRules());
  for (const Case& c : cases) {
    int rule = kNoRule;
    // The test treats any root below kRootClassesRoot as a file tree, which covers 0 and the
    // KnownFolderTree values. Otherwise an empty value name asks about the key and a non-empty one
    // asks about that value.
    if (c.root < kRootClassesRoot) {
      rule = matcher.MatchFilePath(c.root, c.path);
    } else if (c.value.empty()) {
      rule = matcher.MatchKey(c.root, c.path);
    } else {
      rule = matcher.MatchValue(c.root, c.path, c.value);
    }
    // Only whether some rule matched is checked, not which rule matched.
    EXPECT_EQ(rule != kNoRule, c.excluded) << c.path << " : " << c.value;
  }
}

}  // namespace
