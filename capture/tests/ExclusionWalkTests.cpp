// The snapshot walks with exclusion rules: a covered key or folder is
// noted but never entered, so neither a snapshot nor a compare sees what
// lies below it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "EngineTestSink.h"
#include "ExclusionMatcher.h"
#include "FileSystem.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "WatchDir.h"
#include "WatchReg.h"

namespace {

// Parses the rule text under the file name "test.txt". A parse failure fails the test and names
// the bad line from RuleError, but a matcher is still built from whatever the rules hold.
ExclusionMatcher Matcher(const std::string& text) {
  ExclusionRules rules;
  RuleError error;
  EXPECT_TRUE(rules.Parse(text, "test.txt", error)) << "line " << error.Line;
  return ExclusionMatcher(rules);
}

// "K|path|name", "V|..." or "D|..." (a folder not entered) per entry, with
// prefix shortened to "~".
std::vector<std::string> Entries(const Snapshot& snapshot, const std::string& prefix) {
  // The entry's kind, cast to int, indexes this array, so the letters must follow the order of the
  // Kind values: 0 is K, 1 is V, 2 is F and 3 is D.
  static const char kKinds[] = {'K', 'V', 'F', 'D'};
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < snapshot.Size(); ++i) {
    std::string path(snapshot.Path(snapshot.PathOf(i)));
    // Only a path that starts with the prefix is shortened. For example, the scratch path plus
    // "\\App" becomes "~\\App", and the prefix itself becomes "~".
    if (path.compare(0, prefix.size(), prefix) == 0) path = "~" + path.substr(prefix.size());
    texts.push_back(std::string(1, kKinds[static_cast<int>(snapshot.Kind(i))]) + "|" + path + "|" +
                    std::string(snapshot.Name(i)));
  }
  // Sorting makes the comparison independent of the order in which the walk met the entries.
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Takes its list by value, so an expected list written in readable order can be compared with the
// sorted output of Entries.
std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

class ExclusionWalkRegTest : public ::testing::Test {
 protected:
  std::string At(const std::string& relative) const { return scratch.Path() + "\\" + relative; }
  // Rules name keys as "HKCU\\" plus the full path under HKEY_CURRENT_USER. Rule("App") therefore
  // covers the same key that At("App") creates.
  std::string Rule(const std::string& relative) const { return "HKCU\\" + At(relative); }

  ScratchRegKey scratch{"exclwalk"};
};

TEST_F(ExclusionWalkRegTest, CoveredKeysKeepTheirEntryAndNothingBelow) {
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("App\\Settings"), "v", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Cache\\Deep"), "x", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Vendor\\Uninstall\\A"), "u", "1"));
  // UninstallHelper shares a name prefix with Uninstall, which shows that "Uninstall\\*" covers
  // only the children of Uninstall and not its siblings.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Vendor\\UninstallHelper\\B"), "h", "1"));
  // Names no code page holds are matched like any other.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("運😀\\Deep"), "x", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("運😀x"), "y", "1"));
  // "Cache" and "運😀" cover whole keys. "Uninstall\\*" covers the keys below Uninstall, so A is
  // noted and its value u is not listed. "App = *" names values, which the walk ignores.
  const ExclusionMatcher matcher =
      Matcher(Rule("Cache") + "\n" + Rule("Vendor\\Uninstall\\*") + "\n" + Rule("App") + " = *\n" +
              Rule("運😀") + "\n");

  Snapshot snapshot;
  std::atomic<int> stop{0};
  EnumKeyTree(snapshot, HKEY_CURRENT_USER, scratch.Path(), true, stop, nullptr, nullptr, &matcher);
  const std::vector<std::string> expected = {
      "K|~|App",
      "K|~|Cache",
      "K|~|Vendor",
      "K|~\\App|Settings",
      "K|~\\Vendor\\Uninstall|A",
      "K|~\\Vendor\\UninstallHelper|B",
      "K|~\\Vendor|Uninstall",
      "K|~\\Vendor|UninstallHelper",
      "K|~|運😀",
      "K|~|運😀x",
      // Value rules are the compare's business: the walk lists values.
      "V|~\\App\\Settings|v",
      "V|~\\Vendor\\UninstallHelper\\B|h",
      "V|~\\運😀x|y",
  };
  EXPECT_EQ(Entries(snapshot, scratch.Path()), Sorted(expected));

  // A rule that covers the starting key leaves nothing to list.
  Snapshot none;
  // The rule names the starting key itself. The walk then records not even that key's own entry.
  const ExclusionMatcher all = Matcher("HKCU\\Software\\" + scratch.Name());
  EnumKeyTree(none, HKEY_CURRENT_USER, scratch.Path(), true, stop, nullptr, nullptr, &all);
  EXPECT_TRUE(none.Empty());
}

TEST_F(ExclusionWalkRegTest, CompareReportsANewCoveredKeyOnceAndNothingInsideCoveredKeys) {
  // Cache already exists with a value, and Uninstall exists empty, so the first snapshot notes
  // both as keys that are not entered.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Cache"), "old", "1"));
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, At("Uninstall")));
  const ExclusionMatcher matcher = Matcher(Rule("Cache") + "\n" + Rule("Uninstall\\*") + "\n");
  RecordingSink sink(scratch.Path());
  WatchReg watcher;
  watcher.SetSink(&sink);
  watcher.SetWatchKey(HKEY_CURRENT_USER, scratch.Path(), 1);
  watcher.SetExclusions(&matcher);
  ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("first"));

  // A new value and a subkey inside the covered Cache must produce no report at all.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Cache"), "new", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Cache\\Sub"), "new", "1"));
  // Uninstall\\App is new and covered by "Uninstall\\*". It is reported once as a key, while its
  // value and its Inner subkey stay unseen.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Uninstall\\App"), "UninstallString", "x"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Uninstall\\App\\Inner"), "v", "x"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("App"), "v", "x"));

  // Discards what the first snapshot recorded, so the final Take holds only the compare's reports.
  sink.Take();
  ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("second"));
  ASSERT_EQ(watcher.StartCompare(), 1);
  ASSERT_TRUE(sink.WaitFor("done"));
  // This list is compared unsorted, so the order of the reports is part of what is checked.
  const std::vector<std::string> expected = {"key:~\\App", "value:~\\App|v", "key:~\\Uninstall\\App",
                                             "done"};
  EXPECT_EQ(sink.Take(), expected);
}

class ExclusionWalkDirTest : public ::testing::Test {
 protected:
  // The trailing backslash makes the created chain include root itself. Write passes file paths,
  // and the chain stops before their last part.
  ExclusionWalkDirTest() : root(temp.Path() + "\\sys") { CreateDirectoryChain(root + "\\"); }

  void Write(const std::string& relative) {
    const std::string path = root + "\\" + relative;
    CreateDirectoryChain(path);
    ASSERT_TRUE(WriteWholeFile(path, "x"));
  }

  TempFolder temp{"exclwalk"};
  std::string root;
};

TEST_F(ExclusionWalkDirTest, CoveredFoldersAreNotedAndNotEntered) {
  Write("app.dll");
  Write("config\\SAM");
  Write("wbem\\Repository\\OBJECTS.DATA");
  Write("wbem\\wmic.exe");
  Write("setup.log");
  Write("한국어\\a.dll");
  Write("한국어 b\\b.dll");
  // The expected list shows that the default filter takes root as %SystemDir%. "CONFIG" still
  // covers "config", so matching ignores case. "*.log" is a file rule. "한국어" does not cover "한국어
  // b".
  const ExclusionMatcher matcher = Matcher(
      "%SystemDir%\\CONFIG\n%SystemDir%\\wbem\\Repository\n%SystemDir%\\*.log\n%SystemDir%\\한국어\n");

  Snapshot snapshot;
  std::atomic<int> stop{0};
  DirWalkFilter filter;
  filter.Exclusions = &matcher;
  EnumDirTree(snapshot, root, stop, nullptr, filter);
  const std::vector<std::string> expected = {
      "D|~|config", "D|~\\wbem|Repository", "F|~\\wbem|wmic.exe", "F|~|app.dll",
      "D|~|한국어", "F|~\\한국어 b|b.dll",
      // File rules are the compare's business: the walk lists files.
      "F|~|setup.log",
  };
  EXPECT_EQ(Entries(snapshot, root), Sorted(expected));
}

// A known folder's walk: its own token's rules hold, another tree's do
// not, and the folders of other watchers and the package are not even
// noted.
TEST_F(ExclusionWalkDirTest, AKnownFolderWalkTakesItsTreesRulesAndSkipsOtherWatchersFolders) {
  Write("Vendor\\settings.ini");
  Write("Vendor\\Cache\\blob.bin");
  Write("Temp\\setup.tmp");
  Write("Common Files\\Vendor\\shared.dll");
  Write("Vendor App\\app.exe");
  // "**" lets Cache match at any depth below %AppData%. The %LocalAppData% rule belongs to another
  // tree, so Temp is entered and its file is listed.
  const ExclusionMatcher matcher = Matcher("%AppData%\\**\\Cache\n%LocalAppData%\\Temp\n");

  Snapshot snapshot;
  std::atomic<int> stop{0};
  DirWalkFilter filter;
  filter.Exclusions = &matcher;
  filter.Tree = KnownFolderTree("AppData");
  // "COMMON FILES" skips "Common Files", so skipped folders match regardless of case. Unlike
  // covered folders, skipped ones get no D entry.
  filter.SkippedFolders = {root + "\\COMMON FILES", root + "\\Vendor App"};
  EnumDirTree(snapshot, root, stop, nullptr, filter);
  const std::vector<std::string> expected = {
      "F|~\\Vendor|settings.ini", "D|~\\Vendor|Cache", "F|~\\Temp|setup.tmp",
  };
  EXPECT_EQ(Entries(snapshot, root), Sorted(expected));

  // A skipped folder that is the walked folder or holds it (an install
  // directory at a drive root, say) skips nothing: the tree is walked whole.
  for (const std::string& outer : {root, root + "\\Vendor", root.substr(0, root.find('\\'))}) {
    Snapshot inside;
    filter.SkippedFolders = {outer};
    EnumDirTree(inside, root + "\\Vendor", stop, nullptr, filter);
    EXPECT_EQ(Entries(inside, root + "\\Vendor"), Sorted({"F|~|settings.ini", "D|~|Cache"})) << outer;
  }
}

TEST_F(ExclusionWalkDirTest, CompareReportsANewCoveredFolderOnceAndNothingInside) {
  Write("config\\SAM");
  // LogFiles does not exist at the first snapshot, so it shows up later as a new covered folder.
  const ExclusionMatcher matcher = Matcher("%SystemDir%\\config\n%SystemDir%\\LogFiles\n");
  RecordingSink sink(root);
  WatchDir watcher;
  watcher.SetSink(&sink);
  watcher.SetWatchDir(root);
  watcher.SetExclusions(&matcher);
  ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("first"));

  // A new file inside config, which the first snapshot already noted as covered, must produce no
  // report.
  Write("config\\SYSTEM");
  // Of LogFiles, only one "excluded folder" report is expected, not a.log, Sub or b.log.
  Write("LogFiles\\a.log");
  Write("LogFiles\\Sub\\b.log");
  Write("app.dll");

  sink.Take();
  ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("second"));
  ASSERT_EQ(watcher.StartCompare(), 1);
  ASSERT_TRUE(sink.WaitFor("done"));
  std::vector<std::string> findings = sink.Take();
  // Sorted so that the check does not depend on the order of the folder reports.
  std::sort(findings.begin(), findings.end());
  const std::vector<std::string> expected = {"done", "excluded folder:~\\LogFiles", "file:~\\app.dll"};
  EXPECT_EQ(findings, expected);
}

}  // namespace
