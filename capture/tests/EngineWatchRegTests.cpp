#include "WatchReg.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSink.h"
#include "ScratchRegKey.h"
#include "UnicodeNames.h"
#include "WideText.h"

namespace {

const std::string kHyou = "表";
const std::string kJou = "乗";

// Deletes a value or a key tree below HKEY_CURRENT_USER.
LONG DeleteValue(const std::string& key, const std::string& name) {
  return RegDeleteKeyValueW(HKEY_CURRENT_USER, Wide(key).c_str(), Wide(name).c_str());
}
LONG DeleteKeyTree(const std::string& key) {
  return RegDeleteTreeW(HKEY_CURRENT_USER, Wide(key).c_str());
}

class WatchRegTest : public ::testing::Test {
 protected:
  WatchRegTest() : sink(scratch.Path()) {
    watcher.SetSink(&sink);
    watcher.SetWatchKey(HKEY_CURRENT_USER, scratch.Path(), 1);
  }

  std::string At(const std::string& relative) const { return scratch.Path() + "\\" + relative; }

  void TakeFirstSnapshot() {
    ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
    ASSERT_TRUE(sink.WaitFor("first"));
  }

  // Second snapshot and compare, as the builder runs them; the findings.
  std::vector<std::string> SecondSnapshotAndCompare() {
    sink.Take();
    EXPECT_EQ(watcher.StartSecondSnapshot(), 1);
    EXPECT_TRUE(sink.WaitFor("second"));
    EXPECT_EQ(watcher.StartCompare(), 1);
    EXPECT_TRUE(sink.WaitFor("done"));
    return sink.Take();
  }

  ScratchRegKey scratch{"watchreg"};
  RecordingSink sink;
  WatchReg watcher;
};

TEST_F(WatchRegTest, ReportsExactlyWhatTheInstallationAdded) {
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, At("Old"), "keep", 1));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, At("Old"), "gone", 1));
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, At("Old\\Doomed")));
  TakeFirstSnapshot();

  // Changed data, a deleted value and a deleted key: nothing to report.
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, At("Old"), "keep", 2));
  ASSERT_EQ(DeleteValue(At("Old"), "gone"), ERROR_SUCCESS);
  ASSERT_EQ(DeleteKeyTree(At("Old\\Doomed")), ERROR_SUCCESS);
  // A new value in an old key, and a new key with two values and a subkey.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Old"), "added", "x"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("App"), "v1", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("App"), "v2", "2"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("App\\Sub"), "s", "3"));

  const std::vector<std::string> expected = {
      "key:~\\App",       "value:~\\App|v1", "value:~\\App|v2", "key:~\\App\\Sub",
      "value:~\\App\\Sub|s", "value:~\\Old|added", "done"};
  EXPECT_EQ(SecondSnapshotAndCompare(), expected);

  // The compare emptied both lists: a second compare reports only its end.
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 0u);
  EXPECT_EQ(watcher.StartCompare(), 1);
  ASSERT_TRUE(sink.WaitFor("done"));
  EXPECT_EQ(sink.Take(), std::vector<std::string>{"done"});
}

TEST_F(WatchRegTest, NamesAreReportedWhole) {
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Old"), "keep", "x"));
  TakeFirstSnapshot();

  // Names in the order the registry lists them (by name). The longest
  // names the registry allows, counted in UTF-16 units: a value name of
  // 16,383 and a key name of 255, with characters of two units.
  std::string longName = "m";
  while (Wide(longName).size() < 16383) longName += "😀";
  std::string longKey = "y";
  while (Wide(longKey).size() < 255) longKey += "\xF0\xA0\x80\x80";  // U+20000
  ASSERT_EQ(Wide(longName).size(), 16383u);
  ASSERT_EQ(Wide(longKey).size(), 255u);
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Old"), "a\\b", "backslash in the name"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Old"), longName, "long"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Old"), "z", "listed past the long name"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Old\\" + kHyou), "", "default value"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Old\\" + kHyou), kJou, "double-byte name"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Old\\" + longKey), "v", "long key name"));

  std::vector<std::string> findings = SecondSnapshotAndCompare();
  for (std::string& finding : findings) {
    if (finding == "value:~\\Old|" + longName) finding = "value:~\\Old|<long name>";
    if (finding == "key:~\\Old\\" + longKey) finding = "key:~\\Old\\<long key>";
    if (finding == "value:~\\Old\\" + longKey + "|v") finding = "value:~\\Old\\<long key>|v";
  }
  const std::vector<std::string> expected = {
      "value:~\\Old|a\\b",           "value:~\\Old|<long name>",
      "value:~\\Old|z",              "key:~\\Old\\<long key>",
      "value:~\\Old\\<long key>|v",  "key:~\\Old\\" + kHyou,
      "value:~\\Old\\" + kHyou + "|@", "value:~\\Old\\" + kHyou + "|" + kJou,
      "done"};
  EXPECT_EQ(findings, expected);
}

TEST_F(WatchRegTest, KeyRenamedInLetterCaseIsNew) {
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Vendor\\Tool"), "x", "1"));
  TakeFirstSnapshot();
  ASSERT_EQ(DeleteKeyTree(At("Vendor")), ERROR_SUCCESS);
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("vendor\\Tool"), "x", "1"));

  const std::vector<std::string> expected = {"key:~\\vendor", "key:~\\vendor\\Tool",
                                             "value:~\\vendor\\Tool|x", "done"};
  EXPECT_EQ(SecondSnapshotAndCompare(), expected);
}

// Every name comes as the registry holds it, whatever its characters: a
// key is opened by the name it was listed under.
TEST_F(WatchRegTest, UnicodeNamesAreListedOpenedAndReportedExactly) {
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Z"), "z", "1"));
  TakeFirstSnapshot();
  std::vector<std::string> expected;
  for (const UnicodeName& name : UnicodeNames()) {
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At(name.Text + "\\" + name.Text), name.Text, "1"));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Z"), name.Text, "1"));
    expected.push_back("key:~\\" + name.Text);
    expected.push_back("key:~\\" + name.Text + "\\" + name.Text);
    expected.push_back("value:~\\" + name.Text + "\\" + name.Text + "|" + name.Text);
    expected.push_back("value:~\\Z|" + name.Text);
  }
  std::vector<std::string> findings = SecondSnapshotAndCompare();
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings.back(), "done");
  findings.pop_back();
  // The registry's order of these names is its own.
  std::sort(findings.begin(), findings.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(findings, expected);
  EXPECT_TRUE(watcher.UnreadableKeys().empty());
}

TEST_F(WatchRegTest, NothingBelowAKeyTheFirstSnapshotCouldNotListIsAdded) {
  // Old values and subkeys in a key the first snapshot cannot read, and a
  // key that becomes unreadable only for the second.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Locked"), "old", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Locked\\Sub"), "deep", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Later"), "old", "1"));
  LockedKey locked(At("Locked"));
  ASSERT_TRUE(locked.Locked());
  TakeFirstSnapshot();
  ASSERT_TRUE(locked.Unlock());
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Locked"), "new", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Later"), "hidden", "1"));
  LockedKey later(At("Later"));
  ASSERT_TRUE(later.Locked());
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Open"), "new", "1"));

  const std::vector<std::string> expected = {"key:~\\Open", "value:~\\Open|new", "done"};
  EXPECT_EQ(SecondSnapshotAndCompare(), expected);
  // Each scan's unreadable keys, the first's first.
  EXPECT_EQ(watcher.UnreadableKeys(),
            (std::vector<std::string>{"HKEY_CURRENT_USER\\" + At("Locked"),
                                      "HKEY_CURRENT_USER\\" + At("Later")}));
}

TEST_F(WatchRegTest, AWatchedKeyThatCannotBeReadFailsTheSnapshotAndTheCompare) {
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Old"), "v", "1"));
  {
    LockedKey locked(scratch.Path());
    ASSERT_TRUE(locked.Locked());
    ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
    ASSERT_TRUE(sink.WaitForPrefix("failed"));
  }
  EXPECT_EQ(sink.Take(), std::vector<std::string>{"failed first: error 5"});
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 0u);
  // Compared with the failed snapshot, everything would look new.
  ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("second"));
  ASSERT_EQ(watcher.StartCompare(), 1);
  ASSERT_TRUE(sink.WaitForPrefix("failed"));
  EXPECT_EQ(sink.Take(), std::vector<std::string>{"failed compare: error 5"});

  // The same for the second snapshot; a first snapshot taken again lists in
  // full (the key Old and its value).
  TakeFirstSnapshot();
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 2u);
  {
    LockedKey locked(scratch.Path());
    ASSERT_TRUE(locked.Locked());
    ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
    ASSERT_TRUE(sink.WaitForPrefix("failed second"));
  }
  ASSERT_EQ(watcher.StartCompare(), 1);
  ASSERT_TRUE(sink.WaitForPrefix("failed compare"));
  EXPECT_EQ(sink.Take(), (std::vector<std::string>{"failed second: error 5",
                                                   "failed compare: error 5"}));
}

TEST_F(WatchRegTest, AWatchedKeyThatDoesNotExistYetIsAnEmptySnapshot) {
  watcher.SetWatchKey(HKEY_CURRENT_USER, At("Vendor"), 1);
  TakeFirstSnapshot();
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 0u);
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Vendor\\App"), "v", "1"));
  const std::vector<std::string> expected = {"key:~\\Vendor\\App", "value:~\\Vendor\\App|v",
                                             "done"};
  EXPECT_EQ(SecondSnapshotAndCompare(), expected);
}

TEST(EnumKeyTree, KeyThatFailsEveryListingCallEndsOnlyItsOwnListing) {
  // Under Wine this key opens but every enumeration call on it fails
  // (values and subkeys alike, ERROR_INVALID_HANDLE).
  const std::string perflib = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Perflib";
  ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, perflib + "\\009"));
  Snapshot snapshot;
  std::atomic<int> stop{0};
  std::vector<std::string> unreadable;
  EXPECT_EQ(EnumKeyTree(snapshot, HKEY_LOCAL_MACHINE, perflib, true, stop, nullptr, &unreadable),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Named once, though both of its listings failed.
  EXPECT_EQ(unreadable, std::vector<std::string>{perflib + "\\009"});
  // The key itself is the watched one: it cannot be listed at all.
  Snapshot own;
  EXPECT_EQ(EnumKeyTree(own, HKEY_LOCAL_MACHINE, perflib + "\\009", true, stop),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));

  snapshot = Snapshot();
  EnumKeyTree(snapshot, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion", true,
              stop);
  bool perflibKey = false;
  bool keyAfterPerflib = false;
  for (std::size_t entry = 0; entry < snapshot.Size(); ++entry) {
    if (snapshot.Kind(entry) != EntryKind::Key) continue;
    const std::string path(snapshot.Path(snapshot.PathOf(entry)));
    const std::string name(snapshot.Name(entry));
    if (name == "009" && path.size() >= 7 && path.compare(path.size() - 7, 7, "Perflib") == 0) {
      perflibKey = true;
    } else if (perflibKey && path == "Software\\Microsoft\\Windows NT\\CurrentVersion") {
      keyAfterPerflib = true;
    }
  }
  EXPECT_TRUE(perflibKey);
  EXPECT_TRUE(keyAfterPerflib);
}

TEST(EnumKeyTree, ListsNothingForARootWithoutAName) {
  Snapshot snapshot;
  std::atomic<int> stop{0};
  EnumKeyTree(snapshot, HKEY_USERS, ".DEFAULT", true, stop);
  EXPECT_TRUE(snapshot.Empty());
  HKEY root = nullptr;
  EXPECT_TRUE(NameToRootKey("hkey_local_machine", root));
  EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(NameToRootKey("HKEY_USERS", root));
  EXPECT_EQ(RootKeyToName(HKEY_CURRENT_CONFIG), "HKEY_CURRENT_CONFIG");
}

TEST_F(WatchRegTest, StartFromInsideAReportSucceedsEveryTime) {
  // Quick jobs started back to back from their own reports: a worker that
  // ends before its handle is recorded would leave a stale record and the
  // next start would be refused.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("k"), "v", "1"));
  std::atomic<int> refused{0};
  sink.hook = [&](const std::string& report) {
    if (report == "first" && sink.Count("first") < 29 && watcher.StartFirstSnapshot() != 1) {
      ++refused;
    }
  };
  ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("first", 30));
  EXPECT_EQ(refused.load(), 0);
}

TEST_F(WatchRegTest, BusyWatcherRefusesAndAStoppedSnapshotReportsNothing) {
  for (int key = 0; key < 400; ++key) {
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("Big\\" + std::to_string(key)), "v", "1"));
  }
  ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
  EXPECT_EQ(watcher.StartCompare(), 0);
  EXPECT_EQ(watcher.StartSecondSnapshot(), 0);
  watcher.Stop();
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 0u);
  // The next start waits for the stopped worker, then lists in full.
  ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("first"));
  watcher.StopAndWait();
  EXPECT_EQ(sink.Count("first"), 1);
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 1u + 400u * 2u);
  EXPECT_EQ(watcher.EntriesListed(), 1u + 400u * 2u);
}

TEST_F(WatchRegTest, StopDuringReportingEndsAfterTheCurrentFinding) {
  TakeFirstSnapshot();
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("A"), "x", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("B"), "y", "1"));
  ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("second"));
  sink.Take();
  sink.hook = [&](const std::string& report) {
    if (report == "key:~\\A") watcher.Stop();
  };
  ASSERT_EQ(watcher.StartCompare(), 1);
  ASSERT_TRUE(sink.WaitFor("key:~\\A"));
  watcher.StopAndWait();  // joins the worker, even after it cleared its record
  EXPECT_EQ(sink.Take(), std::vector<std::string>{"key:~\\A"});
}

TEST_F(WatchRegTest, WithoutASinkNothingIsReported) {
  TakeFirstSnapshot();
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At("A"), "x", "1"));
  ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("second"));
  sink.Take();
  watcher.SetSink(nullptr);
  WorkerThreads workers;
  watcher.SetThreadStarter(workers.Starter());
  ASSERT_EQ(watcher.StartCompare(), 1);
  // The compare runs to its end: no stop cuts its reports short.
  ASSERT_TRUE(workers.WaitForAll());
  EXPECT_EQ(workers.Started(), 1);
  EXPECT_TRUE(sink.Take().empty());
}

TEST(WatchReg, DestroyedWhileListingStopsAndJoinsItsWorker) {
  RecordingSink sink;
  for (int round = 0; round < 5; ++round) {
    auto watcher = std::make_unique<WatchReg>();
    watcher->SetSink(&sink);
    watcher->SetWatchKey(HKEY_LOCAL_MACHINE, "Software", 1);
    ASSERT_EQ(watcher->StartFirstSnapshot(), 1);
    watcher.reset();
  }
  EXPECT_EQ(sink.Count("first"), 0);
}

}  // namespace
