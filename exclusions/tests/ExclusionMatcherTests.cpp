/*
 * Tests the matcher against a table of rule texts and questions, and the walk filter against a
 * small in-memory registry. Each table row builds its own matcher from its own rule text, so
 * expected indices count rules within that text only. Walk drives TreeWalkFilter the way a
 * snapshot walk does: Start on the first key, then Enter for each child. It descends only into a
 * child no rule covers, and calls Leave when it is done with that child.
 */
#include "ExclusionMatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ContentRootKey.h"

namespace {

// A parse failure is reported with the failing line. The returned rules then hold nothing from
// this text, so the row's expectations fail as well.
ExclusionRules Rules(const std::string& text) {
  ExclusionRules rules;
  RuleError error;
  EXPECT_TRUE(rules.Parse(text, "test.txt", error)) << "line " << error.Line;
  return rules;
}

enum class Ask { Key, Value, File };

struct Case {
  std::string rules;
  Ask ask;
  std::uint32_t root;
  std::string path;
  std::string value;
  // The index counts the rules of the case's text from 0. In the several-rules rows, "\n"
  // separates rule 0 from rule 1.
  int expected;  // the covering rule's index, or kNoRule
};

const std::uint32_t CU = kRootCurrentUser;
const std::uint32_t LM = kRootLocalMachine;
// Rows append text to this base: appending "Helper" gives a sibling name that shares the prefix,
// while appending "\\" and a name gives a subkey.
const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Each row gives rules, question, root, path, value name and expected rule. In "A\\B" then "A",
// key A\\B\\C gets 1 because rule 1 covers it one level higher. In "*\\B" then "A\\B", both rules
// cover at B, so the first listed, 0, wins.
const Case kCases[] = {
    // A key rule covers the key and everything below it, nothing beside it.
    {"HKCU\\Software\\Vendor\\Cache", Ask::Key, CU, "Software\\Vendor\\Cache", "", 0},
    {"HKCU\\Software\\Vendor\\Cache", Ask::Key, CU, "Software\\Vendor\\Cache\\a\\b", "", 0},
    {"HKCU\\Software\\Vendor\\Cache", Ask::Key, CU, "Software\\Vendor", "", kNoRule},
    {"HKCU\\Software\\Vendor\\Cache", Ask::Key, LM, "Software\\Vendor\\Cache", "", kNoRule},
    {"HKCU\\Software\\Vendor\\Cache", Ask::Value, CU, "Software\\Vendor\\Cache\\x", "v", 0},
    // Names end at backslashes: Uninstall is not UninstallHelper.
    {"HKLM\\" + kUninstall, Ask::Key, LM, kUninstall + "Helper", "", kNoRule},
    {"HKLM\\" + kUninstall + "\\*", Ask::Key, LM, kUninstall + "\\{GUID}", "", 0},
    {"HKLM\\" + kUninstall + "\\*", Ask::Key, LM, kUninstall, "", kNoRule},
    {"HKLM\\" + kUninstall + "\\*", Ask::Key, LM, kUninstall + "Helper\\App", "", kNoRule},
    {"HKLM\\" + kUninstall + "\\*", Ask::Value, LM, kUninstall, "Orphan", kNoRule},
    // '*' is exactly one name; '**' any number, none included.
    {"HKCU\\Software\\*\\Cache", Ask::Key, CU, "Software\\Vendor\\Cache\\x", "", 0},
    {"HKCU\\Software\\*\\Cache", Ask::Key, CU, "Software\\Cache", "", kNoRule},
    {"HKCU\\Software\\*\\Cache", Ask::Key, CU, "Software\\A\\B\\Cache", "", kNoRule},
    {"HKCU\\Software\\**\\Cache", Ask::Key, CU, "Software\\Cache", "", 0},
    {"HKCU\\Software\\**\\Cache", Ask::Key, CU, "Software\\A\\B\\Cache\\x", "", 0},
    {"HKCU\\Software\\**\\Cache", Ask::Key, CU, "Software\\A\\CacheX", "", kNoRule},
    {"HKCU\\Software\\**\\a\\**\\b", Ask::Key, CU, "Software\\x\\a\\y\\a\\z\\b", "", 0},
    {"HKCU\\Software\\**\\a\\**\\b", Ask::Key, CU, "Software\\b\\a", "", kNoRule},
    {"HKCU\\Software\\Vendor\\**", Ask::Key, CU, "Software\\Vendor", "", 0},
    // Inside a name, '*' is any run of characters.
    {"HKCU\\Software\\*MRU", Ask::Key, CU, "Software\\RunMRU", "", 0},
    {"HKCU\\Software\\*MRU", Ask::Key, CU, "Software\\mru", "", 0},
    {"HKCU\\Software\\*MRU", Ask::Key, CU, "Software\\MRUList", "", kNoRule},
    {"HKCU\\Software\\a*b*c", Ask::Key, CU, "Software\\aXbYbZc", "", 0},
    {"HKCU\\Software\\a*b*c", Ask::Key, CU, "Software\\acb", "", kNoRule},
    {"%SystemDir%\\*.log", Ask::File, 0, "setup.LOG", "", 0},
    {"%SystemDir%\\*.log", Ask::File, 0, "setup.log.txt", "", kNoRule},
    {"%SystemDir%\\*.log", Ask::File, 0, "logs\\setup.txt", "", kNoRule},
    // A system-folder rule is a file, or a folder with everything in it.
    {"%SystemDir%\\config", Ask::File, 0, "config", "", 0},
    {"%SystemDir%\\config", Ask::File, 0, "CONFIG\\systemprofile\\ntuser.dat", "", 0},
    {"%SystemDir%\\config", Ask::File, 0, "configure.exe", "", kNoRule},
    // Letter case, of roots, rules and paths.
    {"hkey_local_machine\\SOFTWARE\\microsoft", Ask::Key, LM, "software\\MICROSOFT\\x", "", 0},
    {"HKCU\\Software\\Vendor = lastfile", Ask::Value, CU, "SOFTWARE\\VENDOR", "LastFile", 0},
    // Characters of several bytes (UTF-8): compared whole and exactly,
    // only Latin letters fold, in names and around stars.
    {"HKCU\\Software\\運行", Ask::Key, CU, "Software\\運行\\Sub", "", 0},
    {"HKCU\\Software\\運行", Ask::Key, CU, "Software\\運", "", kNoRule},
    {"HKCU\\Software\\é", Ask::Key, CU, "Software\\É", "", kNoRule},
    {"HKCU\\Software\\*😀", Ask::Key, CU, "Software\\ab😀", "", 0},
    {"HKCU\\Software\\*😀*x", Ask::Key, CU, "Software\\😀한😀X", "", 0},
    {"HKCU\\Software\\*😀*x", Ask::Key, CU, "Software\\X😀", "", kNoRule},
    {"%SystemDir%\\한국어", Ask::File, 0, "한국어\\𠀀.dll", "", 0},
    // A value rule: the named values of exactly the keys its path names.
    {"HKCU\\Software\\Vendor = Last*", Ask::Value, CU, "Software\\Vendor", "LastFile", 0},
    {"HKCU\\Software\\Vendor = Last*", Ask::Value, CU, "Software\\Vendor", "Theme", kNoRule},
    {"HKCU\\Software\\Vendor = Last*", Ask::Value, CU, "Software\\Vendor\\Sub", "LastFile", kNoRule},
    {"HKCU\\Software\\Vendor = Last*", Ask::Key, CU, "Software\\Vendor", "", kNoRule},
    {"HKCU\\Software\\Vendor = Last*", Ask::Key, CU, "Software\\Vendor\\LastFile", "", kNoRule},
    {"HKCU\\Software\\Vendor = @", Ask::Value, CU, "Software\\Vendor", "@", 0},
    {"HKCU\\Software\\Vendor = *", Ask::Value, CU, "Software\\Vendor", "C:\\Windows\\x.dll", 0},
    {"HKCU\\Software\\Vendor\\** = Last", Ask::Value, CU, "Software\\Vendor\\a\\b", "Last", 0},
    {"HKCU\\Software\\運 = ®™*", Ask::Value, CU, "Software\\運", "®™ Viewer", 0},
    // HKCR is both Classes keys.
    {"HKCR\\Installer", Ask::Key, LM, "Software\\Classes\\Installer\\Products\\x", "", 0},
    {"HKCR\\Installer", Ask::Key, CU, "Software\\Classes\\Installer", "", 0},
    {"HKCR\\Installer", Ask::Key, LM, "Software\\Installer", "", kNoRule},
    // Several rules: the one covering highest up, then the first listed.
    {"HKCU\\Software\\A\\B\nHKCU\\Software\\A", Ask::Key, CU, "Software\\A\\B\\C", "", 1},
    {"HKCU\\Software\\*\\B\nHKCU\\Software\\A\\B", Ask::Key, CU, "Software\\A\\B", "", 0},
    {"HKCU\\Software\\A = v\nHKCU\\Software\\A", Ask::Value, CU, "Software\\A", "v", 1},
    // The registry and the system folder are separate trees.
    {"%SystemDir%\\Software", Ask::Key, CU, "Software", "", kNoRule},
    {"HKCU\\config", Ask::File, 0, "config", "", kNoRule},
};

// File rows call MatchSystemPath, so their root column is never read. They always ask the system
// folder.
TEST(ExclusionMatcher, Cases) {
  for (const Case& c : kCases) {
    const ExclusionMatcher matcher(Rules(c.rules));
    int rule = kNoRule;
    switch (c.ask) {
      case Ask::Key:
        rule = matcher.MatchKey(c.root, c.path);
        break;
      case Ask::Value:
        rule = matcher.MatchValue(c.root, c.path, c.value);
        break;
      case Ask::File:
        rule = matcher.MatchSystemPath(c.path);
        break;
    }
    // All rows run inside one test, so the message prints the row's inputs; without them a failure
    // would not say which row broke.
    EXPECT_EQ(rule, c.expected) << "rules: " << c.rules << "\npath: " << c.path
                                << "\nvalue: " << c.value;
  }
}

// A small registry as a walk sees it: each key's subkeys in order.
using Tree = std::map<std::string, std::vector<std::string>>;

// Walks tree from start the way the snapshot walks do and returns what it
// did: "list X" for a key listed, "skip X (rule)" for a covered key that
// is noted but not entered.
std::vector<std::string> Walk(const Tree& tree, const ExclusionMatcher& matcher, const std::string& start,
                              std::vector<std::string>* active = nullptr) {
  std::vector<std::string> steps;
  TreeWalkFilter filter(&matcher, kRootCurrentUser);
  // A covered start produces a single skip step without the rule index, and nothing below it is
  // listed.
  if (filter.Start(start) != kNoRule) return {"skip " + start};
  // The local struct holds the filter by reference so the recursion shares one level stack, which
  // Enter and Leave push and pop.
  struct Walker {
    const Tree& tree;
    TreeWalkFilter& filter;
    std::vector<std::string>& steps;
    std::vector<std::string>* active;
    void List(const std::string& path) {
      steps.push_back("list " + path);
      // Records only the keys where the filter still holds possible rule positions. The test
      // compares this list with the keys on the way to key rules.
      if (active && filter.Active()) active->push_back(path);
      auto children = tree.find(path);
      // A key with no entry in the map has no subkeys.
      if (children == tree.end()) return;
      for (const std::string& name : children->second) {
        const std::string child = path + "\\" + name;
        const int rule = filter.Enter(name);
        if (rule != kNoRule) {
          steps.push_back("skip " + child + " (" + std::to_string(rule) + ")");
          // A covered child is not entered, so Leave is not called for it. Leave is only for a
          // child that was listed.
          continue;
        }
        List(child);
        // Popping the child's level before the next sibling makes that sibling's Enter compare
        // against the parent's positions. Without the pop, siblings would be matched as
        // grandchildren.
        filter.Leave();
      }
    }
  };
  Walker{tree, filter, steps, active}.List(start);
  return steps;
}

TEST(TreeWalkFilter, CoveredKeysAreNotedButNotEnteredAndRulesOnlyLiveOnTheirWay) {
  const Tree tree = {
      {"Software", {"Vendor", "Microsoft", "Other"}},
      {"Software\\Vendor", {"App", "Cache"}},
      {"Software\\Vendor\\Cache", {"Deep"}},
      {"Software\\Microsoft", {"Uninstall", "UninstallHelper"}},
      {"Software\\Microsoft\\Uninstall", {"A", "B"}},
      {"Software\\Microsoft\\Uninstall\\A", {"Inner"}},
      {"Software\\Microsoft\\UninstallHelper", {"C"}},
      {"Software\\Other", {"X"}},
  };
  // Rule 0 is the Cache key, rule 1 is Uninstall\\*, and rule 2 is a value rule, which a walk over
  // keys never reports.
  const ExclusionMatcher matcher(
      Rules("HKCU\\Software\\Vendor\\Cache\nHKCU\\Software\\Microsoft\\Uninstall\\*\n"
            "HKCU\\Software\\Vendor = v\n"));
  std::vector<std::string> active;
  const std::vector<std::string> expected = {
      "list Software",
      "list Software\\Vendor",
      "list Software\\Vendor\\App",
      "skip Software\\Vendor\\Cache (0)",
      "list Software\\Microsoft",
      "list Software\\Microsoft\\Uninstall",
      "skip Software\\Microsoft\\Uninstall\\A (1)",
      "skip Software\\Microsoft\\Uninstall\\B (1)",
      "list Software\\Microsoft\\UninstallHelper",
      "list Software\\Microsoft\\UninstallHelper\\C",
      "list Software\\Other",
      "list Software\\Other\\X",
  };
  // Uninstall itself is listed because '*' needs one more name. UninstallHelper is listed because
  // names end at backslashes. Other matches no rule part.
  EXPECT_EQ(Walk(tree, matcher, "Software", &active), expected);
  // Only the keys on the way to a key rule compare names at all; the
  // value rule does not make the walk look.
  const std::vector<std::string> expectedActive = {"Software", "Software\\Vendor", "Software\\Microsoft",
                                                   "Software\\Microsoft\\Uninstall"};
  // Vendor\\App, Other and UninstallHelper do not appear: no pattern continues through their
  // names, so their subtrees are walked without comparing names.
  EXPECT_EQ(active, expectedActive);
}

TEST(TreeWalkFilter, AStartCoveredByARuleListsNothingAndNoRulesCoverNothing) {
  const Tree tree = {{"Software", {"A"}}};
  // "HKCU\\**" covers the start because '**' may match no names at all. The plain key rule covers
  // it because the start is the rule's own key.
  EXPECT_EQ(Walk(tree, ExclusionMatcher(Rules("HKCU\\**")), "Software"),
            std::vector<std::string>{"skip Software"});
  EXPECT_EQ(Walk(tree, ExclusionMatcher(Rules("HKCU\\Software")), "Software"),
            std::vector<std::string>{"skip Software"});
  const std::vector<std::string> all = {"list Software", "list Software\\A"};
  EXPECT_EQ(Walk(tree, ExclusionMatcher(), "Software"), all);
  // The filter is built for HKCU, so an HKLM rule covers nothing in this walk.
  EXPECT_EQ(Walk(tree, ExclusionMatcher(Rules("HKLM\\Software")), "Software"), all);

  // With a null matcher, Start and Enter both give kNoRule, and Leave after an Enter still works.
  TreeWalkFilter none(nullptr, kRootCurrentUser);
  EXPECT_EQ(none.Start("Software"), kNoRule);
  EXPECT_FALSE(none.Active());
  EXPECT_EQ(none.Enter("A"), kNoRule);
  none.Leave();
}

// The positions of '**' stay possible at every level, so Cache is skipped both three levels down
// and directly under Software. The rule's lowercase "cache" matches "Cache" because Latin letters
// fold.
TEST(TreeWalkFilter, DoubleStarKeepsLookingAtEveryDepth) {
  const Tree tree = {
      {"Software", {"A", "Cache"}},
      {"Software\\A", {"B"}},
      {"Software\\A\\B", {"Cache", "C"}},
  };
  const std::vector<std::string> expected = {
      "list Software",       "list Software\\A",   "list Software\\A\\B",
      "skip Software\\A\\B\\Cache (0)", "list Software\\A\\B\\C", "skip Software\\Cache (0)",
  };
  // Software\\Cache comes last because the walk is depth-first: A is listed before Cache in
  // Software's children, so its whole subtree is walked first.
  EXPECT_EQ(Walk(tree, ExclusionMatcher(Rules("HKCU\\Software\\**\\cache")), "Software"), expected);
}

}  // namespace
