/*
 * Tests the pass that removes excluded registry records from a content list and the tally it
 * keeps. Item lists become ContentReg records, and the results are compared as "HKCU\\path =
 * value" strings. ExcludeRecords drops records that rules cover, together with keys that were
 * created only to hold them. DropKeysHoldingOnlyExcluded does the second half on its own from a
 * list of excluded items. ExclusionTally totals the drops by kind and per rule.
 */
#include "RecordExclusion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ContentRootKey.h"

namespace {

const std::uint32_t CU = kRootCurrentUser;
const std::uint32_t LM = kRootLocalMachine;

struct Item {
  std::uint32_t root;
  std::string key;
  const char* value;  // nullptr: a key record; "" the default value
};

std::vector<std::unique_ptr<ContentReg>> Records(const std::vector<Item>& items) {
  std::vector<std::unique_ptr<ContentReg>> records;
  for (const Item& item : items) {
    auto record = std::make_unique<ContentReg>();
    // A key record's ValueName is left at its default. A value record with "" is the default
    // value, which rules name as "@".
    record->Kind = item.value ? ContentKindValue : ContentKindKey;
    record->RootKey = item.root;
    record->SubKey = item.key;
    if (item.value) record->ValueName = item.value;
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<std::string> Describe(const std::vector<std::unique_ptr<ContentReg>>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) {
    // Any root other than CU prints as HKLM, because these tests only use the two roots.
    std::string text = (record->RootKey == CU ? "HKCU\\" : "HKLM\\") + record->SubKey;
    if (record->Kind == ContentKindValue) text += " = " + record->ValueName;
    texts.push_back(text);
  }
  return texts;
}

// A parse failure is reported through EXPECT, but the rules are still returned, possibly empty, so
// the test goes on.
ExclusionRules Rules(const std::string& text) {
  ExclusionRules rules;
  RuleError error;
  EXPECT_TRUE(rules.Parse(text, "test.txt", error)) << "line " << error.Line;
  return rules;
}

// No trailing backslash here, so each use adds "\\" itself.
const std::string kCv = "Software\\Microsoft\\Windows\\CurrentVersion";

// What an installer adds on a machine where even the per-user Uninstall
// key was missing: the application's own keys and values, its uninstall
// entry, and a key above the application's own that it also created.
std::vector<Item> InstallerRecords() {
  return {
      {CU, "Software\\Vendor", nullptr},
      {CU, "Software\\Vendor\\Editor", nullptr},
      {CU, "Software\\Vendor\\Editor", "Theme"},
      {CU, "Software\\Vendor\\Editor", ""},
      {CU, kCv + "\\Uninstall", nullptr},
      {CU, kCv + "\\Uninstall\\Editor", nullptr},
      {CU, kCv + "\\Uninstall\\Editor", "UninstallString"},
      {CU, kCv + "\\Explorer\\RunMRU", "a"},
      {LM, "Software\\Classes\\Installer", nullptr},
      {LM, "Software\\Classes\\Installer\\Products", nullptr},
      {LM, "Software\\Classes\\Installer\\Products\\E1B5", "ProductName"},
  };
}

TEST(RecordExclusion, RemovesCoveredRecordsAndTheKeysMadeOnlyForThem) {
  const ExclusionRules rules = Rules(
      "HKCU\\" + kCv + "\\Uninstall\\*\n"
      "HKCU\\" + kCv + "\\Explorer\\RunMRU\n"
      "HKCR\\Installer\n"
      "HKCU\\Software\\Vendor\\Editor = @\n");
  // Software\\Vendor and Editor stay because Theme is kept. Uninstall goes because its only
  // content, Uninstall\\Editor, is excluded. The HKCR rule covers the HKLM Classes records. "= @"
  // removes the default value.
  auto records = Records(InstallerRecords());
  ExclusionTally tally;
  ExcludeRecords(records, ExclusionMatcher(rules), tally);

  const std::vector<std::string> kept = {
      "HKCU\\Software\\Vendor",
      "HKCU\\Software\\Vendor\\Editor",
      "HKCU\\Software\\Vendor\\Editor = Theme",
  };
  EXPECT_EQ(Describe(records), kept);
  // Uninstall\Editor, its value, and Uninstall itself; the MRU value;
  // the three installer records; the default value.
  EXPECT_EQ(tally.Totals().Keys, 4u);
  EXPECT_EQ(tally.Totals().Values, 4u);
  EXPECT_EQ(tally.Totals().Files, 0u);

  const std::vector<RuleExclusions> byRule = tally.ByRule(rules);
  ASSERT_EQ(byRule.size(), 4u);
  // Most first; the tie of two keeps the list order.
  EXPECT_EQ(byRule[0].Rule, "HKCU\\" + kCv + "\\Uninstall\\*");
  EXPECT_EQ(byRule[0].Counts.Keys, 2u);
  EXPECT_EQ(byRule[0].Counts.Values, 1u);
  EXPECT_EQ(byRule[1].Rule, "HKCR\\Installer");
  EXPECT_EQ(byRule[1].Counts.Total(), 3u);
  EXPECT_EQ(byRule[2].Line, 2u);
  EXPECT_EQ(byRule[3].Rule, "HKCU\\Software\\Vendor\\Editor = @");
  EXPECT_EQ(byRule[3].Source, "test.txt");
}

// Each case passes excluded items directly. A key on the way to an excluded item goes unless it
// still holds a kept value or a kept key below it. The match ignores letter case and follows whole
// names only.
TEST(RecordExclusion, KeysThatStillHoldSomethingStay) {
  struct Case {
    const char* name;
    std::vector<Item> records;
    std::vector<ExcludedRegistryItem> excluded;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"a key made for an excluded value goes",
       {{CU, "Software\\A", nullptr}},
       {{CU, "Software\\A", 0}},
       {}},
      {"a key with a value of its own stays",
       {{CU, "Software\\A", nullptr}, {CU, "Software\\A", "v"}},
       {{CU, "Software\\A\\B", 0}},
       {"HKCU\\Software\\A", "HKCU\\Software\\A = v"}},
      {"a key with an empty key of its own below stays",
       {{CU, "Software\\A", nullptr}, {CU, "Software\\A\\Own", nullptr}},
       {{CU, "Software\\A\\B", 0}},
       {"HKCU\\Software\\A", "HKCU\\Software\\A\\Own"}},
      {"a chain of keys made only for an excluded key goes whole",
       {{CU, "Software\\A", nullptr}, {CU, "Software\\A\\B", nullptr}, {LM, "Software\\A", nullptr}},
       {{CU, "Software\\A\\B\\C", 0}},
       {"HKLM\\Software\\A"}},
      {"letter case does not matter",
       {{CU, "SOFTWARE\\a", nullptr}},
       {{CU, "Software\\A\\b", 0}},
       {}},
      {"a sibling of the same prefix is not on the way",
       {{CU, "Software\\AB", nullptr}},
       {{CU, "Software\\A\\x", 0}},
       {"HKCU\\Software\\AB"}},
      {"nothing excluded, nothing dropped",
       {{CU, "Software\\A", nullptr}},
       {},
       {"HKCU\\Software\\A"}},
  };
  for (const Case& c : cases) {
    auto records = Records(c.records);
    ExclusionTally tally;
    DropKeysHoldingOnlyExcluded(records, c.excluded, tally);
    EXPECT_EQ(Describe(records), c.kept) << c.name;
    // Only key records are ever dropped here, so the key total equals the number of records
    // removed.
    EXPECT_EQ(tally.Totals().Keys, c.records.size() - c.kept.size()) << c.name;
  }
}

}  // namespace
