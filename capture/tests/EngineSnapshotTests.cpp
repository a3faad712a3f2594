/*
 * Tests the Snapshot store and FindAddedEntries, which returns the indexes of the second
 * snapshot's entries that the first lacks. Build turns a list of items into a Snapshot, Describe
 * renders one entry as "kind:path|name", and Added joins the two so that each case compares plain
 * strings in the second snapshot's order. A table of hand-written cases covers duplicates, moves,
 * letter case, kind, backslashes in names and paths the first walk could not list. A randomized
 * test checks the result against a slow multiset difference.
 */
#include "Snapshot.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One entry as a walk yields it: its kind, the text of its parent path, and its own name.
struct Item {
  EntryKind kind;
  std::string path;
  std::string name;
};

// Consecutive items with the same path share one path id, as in a walk.
Snapshot Build(const std::vector<Item>& items) {
  Snapshot snapshot;
  Snapshot::PathId path = 0;
  std::string lastPath;
  // Needed because lastPath starts empty: without the flag, a first item whose path is "" would
  // skip AddPath and reuse id 0, which was never added.
  bool havePath = false;
  for (const Item& item : items) {
    if (!havePath || item.path != lastPath) {
      path = snapshot.AddPath(item.path);
      lastPath = item.path;
      havePath = true;
    }
    snapshot.AddEntry(item.kind, path, item.name);
  }
  return snapshot;
}

std::string Describe(const Snapshot& snapshot, std::size_t entry) {
  // Indexed by the enum's integer value, so this table assumes Key, Value, File and Folder are 0
  // to 3 in that order; an entry gives, for example, "value:Software|@".
  static const char* const kKinds[] = {"key", "value", "file", "folder"};
  return std::string(kKinds[static_cast<int>(snapshot.Kind(entry))]) + ":" +
         std::string(snapshot.Path(snapshot.PathOf(entry))) + "|" +
         std::string(snapshot.Name(entry));
}

// unlistedInFirst passes straight to FindAddedEntries, and each returned index is described from
// the second snapshot.
std::vector<std::string> Added(const std::vector<Item>& first, const std::vector<Item>& second,
                               const std::vector<std::string>& unlistedInFirst = {}) {
  const Snapshot a = Build(first);
  const Snapshot b = Build(second);
  std::vector<std::string> added;
  for (std::size_t entry : FindAddedEntries(a, b, unlistedInFirst)) {
    added.push_back(Describe(b, entry));
  }
  return added;
}

const EntryKind K = EntryKind::Key;
const EntryKind V = EntryKind::Value;
const EntryKind F = EntryKind::File;
const EntryKind D = EntryKind::Folder;
// One CJK character, three bytes in UTF-8, so a path ending in it and a neighbour starting with it
// differ only past a byte boundary.
const std::string kHyou = "表";

TEST(Snapshot, KeepsKindPathAndNameOfEveryEntry) {
  Snapshot snapshot;
  const Snapshot::PathId software = snapshot.AddPath("Software");
  const Snapshot::PathId vendor = snapshot.AddPath("Software\\Vendor");
  snapshot.AddEntry(V, software, "@");
  snapshot.AddEntry(K, software, "Vendor");
  snapshot.AddEntry(V, vendor, "a\\b");  // a value name may hold backslashes
  // An empty name is kept, so its description ends right after "|".
  snapshot.AddEntry(F, vendor, "");
  ASSERT_EQ(snapshot.Size(), 4u);
  EXPECT_EQ(Describe(snapshot, 0), "value:Software|@");
  EXPECT_EQ(Describe(snapshot, 1), "key:Software|Vendor");
  EXPECT_EQ(Describe(snapshot, 2), "value:Software\\Vendor|a\\b");
  EXPECT_EQ(Describe(snapshot, 3), "file:Software\\Vendor|");
  // Clear must empty the paths as well as the entries.
  snapshot.Clear();
  EXPECT_TRUE(snapshot.Empty());
  EXPECT_EQ(snapshot.PathCount(), 0u);
}

// 1000 paths of about 27 characters with 9 entries each, so 9000 entries with 6-byte names: 12 + 6
// + (8 + 27) / 9 is about 22 bytes per entry, under the bound of 30.
TEST(Snapshot, HoldsFewBytesBeyondTheNames) {
  Snapshot snapshot;
  for (int key = 0; key < 1000; ++key) {
    const Snapshot::PathId path = snapshot.AddPath("Software\\Vendor\\Product\\" + std::to_string(key));
    for (int value = 0; value < 9; ++value) snapshot.AddEntry(V, path, "Value" + std::to_string(value));
  }
  // Drops the spare capacity left by growth, which would otherwise count toward MemoryBytes.
  snapshot.ShrinkToFit();
  // 12 bytes per entry, 8 per path, the texts themselves.
  EXPECT_LT(snapshot.MemoryBytes() / snapshot.Size(), 30u);
}

struct DiffCase {
  const char* what;
  std::vector<Item> first;
  std::vector<Item> second;
  std::vector<std::string> added;
  std::vector<std::string> unlistedInFirst = {};  // keys or folders the first walk could not list
};

TEST(FindAddedEntries, ReportsExactlyTheAddedEntriesInSecondOrder) {
  // Matching is by count, not by position: a moved entry still pairs with its old copy, while a
  // second "@" exceeds the first's one and is reported. A path listed as unlisted hides its own
  // entries and those of any deeper path starting with it plus a backslash, so "S\\Lock" and
  // "C:\\w\\表表" stay visible, and the key entry "S|Locked" is judged by its own path "S".
  const std::vector<DiffCase> cases = {
      {"nothing changed", {{V, "S", "a"}, {K, "S", "b"}}, {{V, "S", "a"}, {K, "S", "b"}}, {}},
      {"empty first gives everything",
       {},
       {{V, "S", "a"}, {K, "S", "b"}},
       {"value:S|a", "key:S|b"}},
      {"both empty", {}, {}, {}},
      {"additions scattered through the tree",
       {{V, "S", "a"}, {K, "S", "b"}, {V, "S\\b", "x"}},
       {{V, "S", "a"}, {V, "S", "new"}, {K, "S", "b"}, {V, "S\\b", "x"}, {K, "S\\b", "c"},
        {V, "S\\b\\c", "y"}},
       {"value:S|new", "key:S\\b|c", "value:S\\b\\c|y"}},
      {"deleted entries give nothing",
       {{V, "S", "a"}, {V, "S", "b"}, {K, "S", "c"}, {V, "S\\c", "d"}},
       {{V, "S", "b"}},
       {}},
      {"an entry that moved before the cursor is not reported",
       {{V, "S", "A"}, {V, "S", "B"}, {V, "S", "D"}},
       {{V, "S", "A"}, {V, "S", "D"}, {V, "S", "B"}},
       {}},
      {"duplicates count", {{V, "S", "@"}}, {{V, "S", "@"}, {V, "S", "@"}}, {"value:S|@"}},
      {"letter case matters", {{K, "S", "Vendor"}}, {{K, "S", "vendor"}}, {"key:S|vendor"}},
      {"kind matters", {{K, "S", "x"}}, {{V, "S", "x"}}, {"value:S|x"}},
      {"a value name with a backslash is not a deeper key's value",
       {{V, "S", "a\\b"}},
       {{V, "S", "a\\b"}, {V, "S\\a", "b"}},
       {"value:S\\a|b"}},
      {"same name in another folder", {{F, "C:\\w", "x.dll"}}, {{F, "C:\\w\\d", "x.dll"}},
       {"file:C:\\w\\d|x.dll"}},
      // What the first walk could not list may have held anything the
      // second finds there.
      {"nothing in or below a key the first walk could not list",
       {{K, "S", "Locked"}, {V, "S", "a"}},
       {{K, "S", "Locked"}, {V, "S\\Locked", "old"}, {K, "S\\Locked", "Sub"},
        {V, "S\\Locked\\Sub", "x"}, {V, "S", "a"}, {V, "S", "new"}},
       {"value:S|new"},
       {"S\\Locked"}},
      {"a key whose name only starts like it is not inside",
       {},
       {{V, "S\\Lock", "v"}, {V, "S\\Locked", "w"}, {K, "S", "Locked"}},
       {"value:S\\Lock|v", "key:S|Locked"},
       {"S\\Locked"}},
      {"a folder whose name ends in a character of several bytes, and a neighbour that starts with it",
       {},
       {{F, "C:\\w\\" + kHyou, "a.dll"}, {D, "C:\\w\\" + kHyou, "Cache"},
        {F, "C:\\w\\" + kHyou + "\\d", "b.dll"}, {F, "C:\\w\\" + kHyou + kHyou, "c.dll"},
        {F, "C:\\w", "top.dll"}},
       {"file:C:\\w\\" + kHyou + kHyou + "|c.dll", "file:C:\\w|top.dll"},
       {"C:\\w\\" + kHyou}},
      {"several unlisted folders",
       {},
       {{F, "C:\\a", "1"}, {F, "C:\\b", "2"}, {F, "C:\\c\\d", "3"}},
       {"file:C:\\b|2"},
       {"C:\\c", "C:\\a"}},
  };
  // EXPECT rather than ASSERT, so every case runs and each failure is labelled by its what.
  for (const DiffCase& c : cases) {
    EXPECT_EQ(Added(c.first, c.second, c.unlistedInFirst), c.added) << c.what;
  }
}

// Add the same path text twice, giving two ids; the diff must treat both ids as one group, so "b"
// and "a" in the second match across them and only "c" (index 2) is new.
TEST(FindAddedEntries, PathRepeatedUnderSeveralIdsIsOneGroup) {
  // One path stored twice.
  Snapshot first;
  const Snapshot::PathId one = first.AddPath("S\\?");
  first.AddEntry(V, one, "a");
  const Snapshot::PathId two = first.AddPath("S\\?");
  first.AddEntry(V, two, "b");
  Snapshot second;
  const Snapshot::PathId path = second.AddPath("S\\?");
  second.AddEntry(V, path, "b");
  second.AddEntry(V, path, "a");
  second.AddEntry(V, path, "c");
  const std::vector<std::size_t> added = FindAddedEntries(first, second);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0], 2u);
}

// Multiset difference the slow, obvious way.
std::vector<std::string> ReferenceAdded(const Snapshot& first, const Snapshot& second) {
  std::map<std::string, int> counts;
  for (std::size_t entry = 0; entry < first.Size(); ++entry) ++counts[Describe(first, entry)];
  std::vector<std::string> added;
  for (std::size_t entry = 0; entry < second.Size(); ++entry) {
    int& count = counts[Describe(second, entry)];
    if (count > 0) {
      --count;
    } else {
      added.push_back(Describe(second, entry));
    }
  }
  return added;
}

TEST(FindAddedEntries, AgreesWithAPlainMultisetDifferenceOnRandomEdits) {
  // A fixed seed makes each round reproducible; the failing round is printed.
  std::mt19937 random(20261217);
  for (int round = 0; round < 200; ++round) {
    std::vector<Item> first;
    for (int i = 0; i < 60; ++i) {
      // Kinds 0 and 1 only, so keys and values; paths K0 to K3 and names a to f give many
      // duplicates.
      first.push_back({static_cast<EntryKind>(random() % 2), "K" + std::to_string(random() % 4),
                       std::string(1, static_cast<char>('a' + random() % 6))});
    }
    std::vector<Item> second = first;
    for (int edit = 0; edit < 8; ++edit) {
      const std::size_t at = random() % (second.size() + 1);
      switch (random() % 3) {
        case 0:  // add
          second.insert(second.begin() + static_cast<std::ptrdiff_t>(at),
                        Item{V, "K" + std::to_string(random() % 5),
                             std::string(1, static_cast<char>('a' + random() % 8))});
          break;
        case 1:  // delete
          if (at < second.size()) second.erase(second.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:  // move
          if (at < second.size()) {
            Item moved = second[at];
            second.erase(second.begin() + static_cast<std::ptrdiff_t>(at));
            // Insert into the shortened vector, so any position up to its new end is valid; a
            // moved item must not be reported.
            second.insert(second.begin() + static_cast<std::ptrdiff_t>(random() % (second.size() + 1)), moved);
          }
      }
    }
    // Random order breaks runs of one path, so Build stores the same path under several ids,
    // exercising the grouping.
    const Snapshot a = Build(first);
    const Snapshot b = Build(second);
    std::vector<std::string> added;
    for (std::size_t entry : FindAddedEntries(a, b)) added.push_back(Describe(b, entry));
    // ASSERT stops at the first failing round instead of repeating similar failures.
    ASSERT_EQ(added, ReferenceAdded(a, b)) << "round " << round;
  }
}

}  // namespace
