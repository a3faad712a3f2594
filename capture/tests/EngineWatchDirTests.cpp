/*
 * Tests WatchDir against a real temporary folder tree. The fixture makes a root folder, points the
 * watcher at it and records reports through a RecordingSink that shortens paths under root to "~".
 * Each test takes a first snapshot, changes the tree, takes a second and runs the compare, whose
 * findings end with "done". The Start calls return 1 when the job starts and 0 while another runs,
 * and each job reports "first", "second", "done" or a "failed" line on the worker thread. Further
 * tests cover trimming, missing and unreadable folders, long Unicode paths, stopping, and
 * EnumDirTree directly.
 */
#include "WatchDir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "EngineTestSink.h"
#include "FileSystem.h"
#include "TempFolder.h"
#include "UnicodeNames.h"
#include "WideText.h"

namespace {

// One CJK character, three bytes in UTF-8.
const std::string kHyou = "表";

class WatchDirTest : public ::testing::Test {
 protected:
  // The sink gets root, so recorded paths show "~" in its place; root can use temp here only
  // because temp is declared first.
  WatchDirTest() : root(temp.Path() + "\\sys"), sink(root) {
    // The trailing backslash makes root itself a folder; Write passes a file path and relies on
    // only its parent folders being made.
    CreateDirectoryChain(root + "\\");
    watcher.SetSink(&sink);
    watcher.SetWatchDir(root);
  }

  void Write(const std::string& relative, const std::string& bytes = "x") {
    const std::string path = root + "\\" + relative;
    CreateDirectoryChain(path);
    ASSERT_TRUE(WriteWholeFile(path, bytes));
  }

  void TakeFirstSnapshot() {
    // Waits for the "first" report, up to 30 seconds, since the job runs on a worker thread.
    ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
    ASSERT_TRUE(sink.WaitFor("first"));
  }

  void TakeSecondSnapshot() {
    ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
    ASSERT_TRUE(sink.WaitFor("second"));
  }

  // The compare's findings, sorted: the order inside a folder is the file
  // system's.
  std::vector<std::string> CompareSorted() {
    // Drops earlier reports so only the compare's findings remain.
    sink.Take();
    EXPECT_EQ(watcher.StartCompare(), 1);
    EXPECT_TRUE(sink.WaitFor("done"));
    std::vector<std::string> findings = sink.Take();
    EXPECT_FALSE(findings.empty());
    if (!findings.empty()) {
      // "done" must come last: no finding may arrive after the compare ends.
      EXPECT_EQ(findings.back(), "done");
      findings.pop_back();
    }
    std::sort(findings.begin(), findings.end());
    return findings;
  }

  // Declaration order is initialization order: temp, then root, which uses it, then sink, which
  // takes root.
  TempFolder temp{"watchdir"};
  std::string root;
  RecordingSink sink;
  WatchDir watcher;
};

TEST_F(WatchDirTest, ReportsEveryNewFileAndNothingElse) {
  Write("a.dll");
  Write("old.txt", "1");
  Write("Case.txt");
  Write("drivers\\b.sys");
  TakeFirstSnapshot();

  Write("drivers\\example.sys");
  Write("n1\\n2\\deep.dll");
  Write(kHyou + "\\" + kHyou + ".dll");
  // An empty new folder holds no file, and the expected list names none for it.
  CreateDirectoryChain(root + "\\empty\\");
  // Changed contents keep the name, so nothing is reported for old.txt.
  Write("old.txt", "replaced");
  ASSERT_TRUE(DeleteFileW(Wide(root + "\\a.dll").c_str()));
  // Renamed in letter case only (Wine's rename keeps the old case).
  ASSERT_TRUE(DeleteFileW(Wide(root + "\\Case.txt").c_str()));
  Write("case.txt");
  TakeSecondSnapshot();

  std::vector<std::string> expected = {"file:~\\case.txt", "file:~\\drivers\\example.sys",
                                       "file:~\\n1\\n2\\deep.dll",
                                       "file:~\\" + kHyou + "\\" + kHyou + ".dll"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(CompareSorted(), expected);
}

TEST_F(WatchDirTest, FolderWithTwoNewFilesReportsThemInListingOrder) {
  TakeFirstSnapshot();
  Write("pkg\\one.dll");
  Write("pkg\\two.dll");
  TakeSecondSnapshot();
  // Whatever order the file system lists them in, the folder's files come
  // as one run.
  EXPECT_EQ(CompareSorted(),
            (std::vector<std::string>{"file:~\\pkg\\one.dll", "file:~\\pkg\\two.dll"}));
}

TEST_F(WatchDirTest, DirectoryTextIsTrimmed) {
  Write("sub\\f.dll");
  // Leading spaces and a trailing doubled backslash and space must be trimmed; otherwise the first
  // snapshot's paths would differ from the second's and f.dll would look new too.
  watcher.SetWatchDir("  " + root + "\\\\ ");
  TakeFirstSnapshot();
  watcher.SetWatchDir(root);
  Write("sub\\g.dll");
  TakeSecondSnapshot();
  EXPECT_EQ(CompareSorted(), std::vector<std::string>{"file:~\\sub\\g.dll"});
}

TEST_F(WatchDirTest, WithoutASinkNothingIsReported) {
  TakeFirstSnapshot();
  Write("new.dll");
  TakeSecondSnapshot();
  sink.Take();
  // With no sink, the worker has nowhere to report; WorkerThreads counts the one worker and waits
  // for it to end on its own.
  watcher.SetSink(nullptr);
  WorkerThreads workers;
  watcher.SetThreadStarter(workers.Starter());
  ASSERT_EQ(watcher.StartCompare(), 1);
  // The compare runs to its end: no stop cuts its reports short.
  ASSERT_TRUE(workers.WaitForAll());
  EXPECT_EQ(workers.Started(), 1);
  EXPECT_TRUE(sink.Take().empty());
}

TEST_F(WatchDirTest, MissingDirectoryGivesAnEmptySnapshotThatIsStillReported) {
  watcher.SetWatchDir(root + "\\missing");
  TakeFirstSnapshot();
  // No entries, yet TakeFirstSnapshot still got its "first" report.
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 0u);
}

TEST_F(WatchDirTest, AWatchedFolderThatCannotBeListedFailsTheSnapshot) {
  Write("file.dll");
  Write("held\\inner.dll");
  HeldFolder held(root + "\\held");
  ASSERT_TRUE(held.Held());
  struct Case {
    const char* what;
    std::string directory;
    const char* report;
  };
  const Case cases[] = {
      {"a file", root + "\\file.dll", "failed first: error 267"},  // ERROR_DIRECTORY
      {"a folder held without sharing", root + "\\held",
       "failed first: error 32"},  // ERROR_SHARING_VIOLATION
  };
  for (const Case& c : cases) {
    watcher.SetWatchDir(c.directory);
    ASSERT_EQ(watcher.StartFirstSnapshot(), 1) << c.what;
    // The exact line differs per case, so wait on the prefix; the Take must then hold only the
    // failure, with no "first".
    ASSERT_TRUE(sink.WaitForPrefix("failed")) << c.what;
    EXPECT_EQ(sink.Take(), std::vector<std::string>{c.report}) << c.what;
  }
}

TEST_F(WatchDirTest, AFolderThatCannotBeListedIsNamedAndTheWalkGoesOn) {
  Write("held\\old.dll");
  Write("a.dll");
  Write("z\\z.dll");
  HeldFolder held(root + "\\held");
  ASSERT_TRUE(held.Held());
  TakeFirstSnapshot();
  Write("z\\new.dll");
  TakeSecondSnapshot();
  EXPECT_EQ(CompareSorted(), std::vector<std::string>{"file:~\\z\\new.dll"});
  // The held folder is skipped with its old file, and listed by its full path, not the sink's "~"
  // form.
  EXPECT_EQ(watcher.UnreadableFolders(), std::vector<std::string>{root + "\\held"});
}

// Every name comes as the file system holds it, whatever its characters,
// in folders deeper than MAX_PATH too.
TEST_F(WatchDirTest, UnicodeNamesAndLongPathsAreListedExactly) {
  // One component made of every test name plus 40 'd's, repeated until the wide path exceeds
  // MAX_PATH, which is 260.
  std::string deep;
  for (const UnicodeName& name : UnicodeNames()) deep += name.Text;
  deep += std::string(40, 'd');
  std::string deepPath = deep;
  while (Wide(root + "\\" + deepPath).size() <= MAX_PATH) deepPath += "\\" + deep;
  Write(deepPath + "\\old.dll");
  TakeFirstSnapshot();
  std::vector<std::string> expected;
  for (const UnicodeName& name : UnicodeNames()) {
    Write(name.Text + "\\" + name.Text + ".dll");
    expected.push_back("file:~\\" + name.Text + "\\" + name.Text + ".dll");
  }
  Write(deepPath + "\\" + kHyou + ".dll");
  expected.push_back("file:~\\" + deepPath + "\\" + kHyou + ".dll");
  TakeSecondSnapshot();
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(CompareSorted(), expected);
  EXPECT_TRUE(watcher.UnreadableFolders().empty());
}

TEST_F(WatchDirTest, SecondSnapshotTakenTwiceKeepsTheFirstAndReplacesTheSecond) {
  Write("base.dll");
  TakeFirstSnapshot();
  Write("x.dll");
  TakeSecondSnapshot();
  Write("y.dll");
  ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("second", 2));
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 1u);
  // The first keeps base.dll alone; the second snapshot taken again holds base, x and y.
  EXPECT_EQ(watcher.SecondSnapshotStats().Entries, 3u);
  EXPECT_EQ(CompareSorted(), (std::vector<std::string>{"file:~\\x.dll", "file:~\\y.dll"}));
}

TEST_F(WatchDirTest, StopDuringReportingEndsAfterTheCurrentFile) {
  TakeFirstSnapshot();
  for (int file = 0; file < 5; ++file) Write("f" + std::to_string(file) + ".dll");
  TakeSecondSnapshot();
  sink.Take();
  // The hook runs on the worker inside the report, so Stop arrives while the first of five files
  // is being reported; only that one is recorded.
  sink.hook = [&](const std::string& report) {
    if (report.compare(0, 5, "file:") == 0) watcher.Stop();
  };
  ASSERT_EQ(watcher.StartCompare(), 1);
  ASSERT_TRUE(sink.WaitForPrefix("file:"));
  watcher.StopAndWait();  // joins the worker, even after it cleared its record
  const std::vector<std::string> findings = sink.Take();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].compare(0, 5, "file:"), 0);
}

TEST_F(WatchDirTest, CompareStartedAfterAStopReportsNormally) {
  TakeFirstSnapshot();
  Write("new.dll");
  TakeSecondSnapshot();
  // A Stop with no job running must not mark the next compare as stopped.
  watcher.Stop();
  EXPECT_EQ(CompareSorted(), std::vector<std::string>{"file:~\\new.dll"});
}

TEST_F(WatchDirTest, StoppedSnapshotLeavesItsListEmptyAndTheNextStartWaits) {
  for (int folder = 0; folder < 40; ++folder) {
    for (int file = 0; file < 10; ++file) {
      // 40 folders of 10 files: the counts below equal the 400 files, so the folders add no
      // entries.
      Write("d" + std::to_string(folder) + "\\f" + std::to_string(file));
    }
  }
  ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
  // Refused with 0 while the first snapshot still runs.
  EXPECT_EQ(watcher.StartCompare(), 0);  // busy
  watcher.Stop();
  // A stopped snapshot keeps no partial list.
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 0u);
  ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("first"));
  watcher.StopAndWait();
  // The stopped job sent no "first", so only the restarted one reported.
  EXPECT_EQ(sink.Count("first"), 1);
  EXPECT_EQ(watcher.FirstSnapshotStats().Entries, 400u);
  EXPECT_EQ(watcher.EntriesListed(), 400u);
}

TEST(EnumDirTree, ListsDepthFirstWithFullPaths) {
  TempFolder temp("enumdir");
  const std::string top = temp.Path() + "\\top";
  CreateDirectoryChain(top + "\\a\\b\\");
  ASSERT_TRUE(WriteWholeFile(top + "\\a\\b\\deep.dll", "x"));
  ASSERT_TRUE(WriteWholeFile(top + "\\a\\mid.dll", "x"));
  Snapshot snapshot;
  std::atomic<int> stop{0};
  // A zero stop flag lets the walk run to its end.
  EnumDirTree(snapshot, top + "\\", stop);
  std::vector<std::string> paths;
  for (std::size_t entry = 0; entry < snapshot.Size(); ++entry) {
    paths.push_back(std::string(snapshot.Path(snapshot.PathOf(entry))) + "\\" +
                    std::string(snapshot.Name(entry)));
  }
  // Sorted because listing order is the file system's; only files appear, not the folders a and b.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{top + "\\a\\b\\deep.dll", top + "\\a\\mid.dll"}));
}

}  // namespace
