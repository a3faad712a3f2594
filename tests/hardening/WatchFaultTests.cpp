// The capture walks meet keys the user cannot read, which are left out
// while the walk goes on with the items after them, and folders whose paths
// are longer than MAX_PATH, which are walked like any other.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineTestSink.h"
#include "FileSystem.h"
#include "LongPath.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "WatchDir.h"
#include "WatchReg.h"

namespace {

bool Has(const std::vector<std::string>& reports, const std::string& report) {
  return std::find(reports.begin(), reports.end(), report) != reports.end();
}

}  // namespace

// Wine enforces key security, so the real case is tested: a key whose
// list grants nothing cannot be opened for reading.
TEST(WatchFaults, KeyTheUserCannotReadIsPassedOverAndItsSiblingsListed) {
  ScratchRegKey scratch("locked");
  const std::string root = scratch.Path();
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, root + "\\A", "a", "1"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, root + "\\B", "secret", "2"));
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, root + "\\C", "c", "3"));
  LockedKey locked(root + "\\B");
  ASSERT_TRUE(locked.Locked());
  HKEY probe = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (root + "\\B").c_str(), 0, KEY_READ, &probe),
            ERROR_ACCESS_DENIED);

  RecordingSink sink(root);
  WatchReg watcher;
  watcher.SetSink(&sink);
  watcher.SetWatchKey(HKEY_CURRENT_USER, root, 1);
  ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("first"));
  // Added after the unreadable key in listing order, and inside it.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, root + "\\C", "added", "4"));
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, root + "\\D"));
  ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("second"));
  ASSERT_EQ(watcher.StartCompare(), 1);
  ASSERT_TRUE(sink.WaitFor("done"));
  const std::vector<std::string> reports = sink.Take();
  EXPECT_TRUE(Has(reports, "value:~\\C|added"));
  EXPECT_TRUE(Has(reports, "key:~\\D"));
  EXPECT_EQ(reports.back(), "done");
  EXPECT_EQ(watcher.UnreadableKeys(), std::vector<std::string>{"HKEY_CURRENT_USER\\" + root + "\\B"});
}

TEST(WatchFaults, FolderBeyondThePathLimitIsWalkedLikeAnyOther) {
  TempFolder system("longsys");
  ASSERT_TRUE(WriteWholeFile(system.Path() + "\\a.dll", "a"));
  LongFolderChain deep(system.Path(), 300);
  ASSERT_TRUE(deep.Made());
  ASSERT_TRUE(WriteFileWide(deep.Path() + "\\deep.dll", "deep"));
  CreateDirectoryChain(system.Path() + "\\zz\\");

  RecordingSink sink(system.Path());
  WatchDir watcher;
  watcher.SetSink(&sink);
  watcher.SetWatchDir(system.Path());
  ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("first"));
  ASSERT_TRUE(WriteFileWide(deep.Path() + "\\new-deep.dll", "new"));
  ASSERT_TRUE(WriteWholeFile(system.Path() + "\\zz\\new.dll", "new"));
  ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
  ASSERT_TRUE(sink.WaitFor("second"));
  ASSERT_EQ(watcher.StartCompare(), 1);
  ASSERT_TRUE(sink.WaitFor("done"));
  const std::vector<std::string> reports = sink.Take();
  EXPECT_TRUE(Has(reports, "file:~\\zz\\new.dll"));
  // The walk goes through the long form of the path: the file deep below
  // is found, under its whole path.
  EXPECT_TRUE(Has(reports, "file:~" + deep.Path().substr(system.Path().size()) + "\\new-deep.dll"));
  EXPECT_EQ(reports.size(), 3u);
  EXPECT_TRUE(watcher.UnreadableFolders().empty());
}
