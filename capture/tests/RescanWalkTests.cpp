// The second walk that takes over, unlisted, what the last-write times say
// is unchanged: what those times do under Wine, and that the walk gives
// the very snapshot a full walk gives after the same changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "EngineTestSink.h"
#include "ExclusionMatcher.h"
#include "FileSystem.h"
#include "ScannedTree.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "WatchDir.h"
#include "WatchReg.h"
#include "WideText.h"

namespace {

ExclusionMatcher Matcher(const std::string& text) {
  ExclusionRules rules;
  RuleError error;
  EXPECT_TRUE(rules.Parse(text, "test.txt", error)) << "line " << error.Line;
  return ExclusionMatcher(rules);
}

// Every entry as "kind|path|name", in snapshot order.
std::vector<std::string> Entries(const Snapshot& snapshot) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < snapshot.Size(); ++i) {
    texts.push_back(std::to_string(static_cast<int>(snapshot.Kind(i))) + "|" +
                    std::string(snapshot.Path(snapshot.PathOf(i))) + "|" +
                    std::string(snapshot.Name(i)));
  }
  return texts;
}

std::uint64_t KeyTime(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return 0;
  }
  FILETIME time{};
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, &time);
  RegCloseKey(key);
  return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// The registry walk relies on this: a key's time moves when a subkey is
// created or deleted right below it (and when a value is set), and only
// that key's, not its parent's.
TEST(RegistryTimes, SubkeyCreatedOrDeletedStampsItsParentOnly) {
  ScratchRegKey scratch("keytime");
  const std::string parent = scratch.Path() + "\\Parent";
  ASSERT_TRUE(CreateKey(HKEY_CURRENT_USER, parent));
  struct Step {
    const char* what;
    bool (*change)(const std::string& parent);
  };
  const Step steps[] = {
      {"subkey created",
       [](const std::string& p) { return CreateKey(HKEY_CURRENT_USER, p + "\\Child"); }},
      {"subkey deleted",
       [](const std::string& p) {
         return RegDeleteKeyW(HKEY_CURRENT_USER, Wide(p + "\\Child").c_str()) == ERROR_SUCCESS;
       }},
      {"value set", [](const std::string& p) { return SetString(HKEY_CURRENT_USER, p, "v", "1"); }},
  };
  for (const Step& step : steps) {
    const std::uint64_t before = KeyTime(parent);
    const std::uint64_t aboveBefore = KeyTime(scratch.Path());
    Sleep(20);
    ASSERT_TRUE(step.change(parent)) << step.what;
    EXPECT_NE(KeyTime(parent), before) << step.what;
    EXPECT_EQ(KeyTime(scratch.Path()), aboveBefore) << step.what;
  }
}

// Under Wine the prefix's drive answers "NTFS", and a folder's time moves
// when an entry is created, renamed or deleted in it, not when a file's
// content changes.
TEST(FolderTimes, EntriesMadeRenamedOrDeletedStampTheFolder) {
  TempFolder temp("dirtime");
  wchar_t volume[MAX_PATH] = {};
  wchar_t fileSystem[MAX_PATH] = {};
  ASSERT_TRUE(GetVolumePathNameW(WidePath(temp.Path()).c_str(), volume, MAX_PATH));
  ASSERT_TRUE(GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                    MAX_PATH));
  EXPECT_EQ(Utf8(fileSystem), "NTFS");

  auto folderTime = [&] {
    WIN32_FILE_ATTRIBUTE_DATA data;
    EXPECT_TRUE(GetFileAttributesExW(WidePath(temp.Path()).c_str(), GetFileExInfoStandard, &data));
    return static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
           data.ftLastWriteTime.dwLowDateTime;
  };
  const std::string file = temp.Path() + "\\a.dll";
  const std::string renamed = temp.Path() + "\\b.dll";
  struct Step {
    const char* what;
    bool changesFolder;
  };
  const Step steps[] = {{"created", true}, {"rewritten", false}, {"renamed", true}, {"deleted", true}};
  for (const Step& step : steps) {
    const std::uint64_t before = folderTime();
    Sleep(30);  // past the coarse clock Linux stamps folders with
    const std::string what = step.what;
    if (what == "created" || what == "rewritten") {
      ASSERT_TRUE(WriteWholeFile(file, what));
    } else if (what == "renamed") {
      ASSERT_TRUE(MoveFileW(WidePath(file).c_str(), WidePath(renamed).c_str()));
    } else {
      ASSERT_TRUE(DeleteFileW(WidePath(renamed).c_str()));
    }
    EXPECT_EQ(folderTime() != before, step.changesFolder) << what;
  }
}

// Walks one tree three times: a first walk that records, then, after the
// test's changes, a second walk on the first's basis and a full walk. Both
// must give the same entries in the same order and the same unreadable
// paths.
struct WalkPair {
  Snapshot first;
  ScannedTree tree;
  Snapshot second;
  Snapshot full;
  std::vector<std::string> secondUnreadable;
  std::vector<std::string> fullUnreadable;
  std::size_t skipped = 0;
};

class RescanRegTest : public ::testing::Test {
 protected:
  std::string At(const std::string& relative) const { return scratch.Path() + "\\" + relative; }
  void Set(const std::string& relative, const std::string& name) {
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, At(relative), name, "x"));
  }

  void First() {
    RescanWalk rescan;
    rescan.Record = &walks.tree;
    rescan.QuietTime = 0;  // the registry's times are exact under Wine
    ASSERT_EQ(EnumKeyTree(walks.first, HKEY_CURRENT_USER, scratch.Path(), true, stop, nullptr,
                          nullptr, &matcher, &rescan),
              static_cast<DWORD>(ERROR_SUCCESS));
  }

  void SecondAndFull() {
    RescanWalk rescan;
    rescan.Basis.List = &walks.first;
    rescan.Basis.Tree = &walks.tree;
    rescan.QuietTime = 0;
    EnumKeyTree(walks.second, HKEY_CURRENT_USER, scratch.Path(), true, stop, nullptr,
                &walks.secondUnreadable, &matcher, &rescan);
    walks.skipped = rescan.Skipped;
    EnumKeyTree(walks.full, HKEY_CURRENT_USER, scratch.Path(), true, stop, nullptr,
                &walks.fullUnreadable, &matcher);
    EXPECT_EQ(Entries(walks.second), Entries(walks.full));
    EXPECT_EQ(walks.secondUnreadable, walks.fullUnreadable);
  }

  ScratchRegKey scratch{"rescanreg"};
  ExclusionMatcher matcher = Matcher("HKCU\\" + At("App\\Cache") + "\n");
  std::atomic<int> stop{0};
  WalkPair walks;
};

TEST_F(RescanRegTest, SameSnapshotAsAFullWalkAfterEveryKindOfChange) {
  for (const char* key : {"App", "App\\Deep\\Deeper\\Deepest", "App\\Other", "Quiet\\Leaf",
                          "Quiet\\Leaf2", "Old\\Named", "App\\Cache\\Inside"}) {
    Set(key, "one");
    Set(key, "two");
  }
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, At("App\\Other"), "", REG_SZ, "default"));
  const LockedKey locked(At("Quiet\\Locked"), false);
  Set("Quiet\\Locked", "v");
  ASSERT_TRUE(const_cast<LockedKey&>(locked).Lock());
  First();
  ASSERT_FALSE(walks.tree.Empty());

  Set("App\\Other", "new value in an old key");
  Set("App\\Deep\\Deeper\\Deepest\\New\\Newer", "new key deep below unchanged keys");
  ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, Wide(At("App")).c_str(), L"one"), ERROR_SUCCESS);
  // A renamed key: gone under its old name, there under a new one.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, Wide(At("Old\\Named")).c_str()), ERROR_SUCCESS);
  Set("Old\\Renamed", "one");
  Set("Old\\Renamed", "two");
  Set("App\\Cache\\Inside", "covered");
  SecondAndFull();
  // The locked key stays unreadable in both.
  EXPECT_EQ(walks.fullUnreadable, (std::vector<std::string>{At("Quiet\\Locked")}));
  // Taken over: the scratch key, Deep, Deeper, Quiet, Leaf, Leaf2
  // (Deepest gained a subkey, App and Other changed their values, Old lost
  // and gained one).
  EXPECT_EQ(walks.skipped, 6u);
}

TEST_F(RescanRegTest, NothingChangedTakesOverEveryKeyAndAFullWalkAgrees) {
  Set("A\\B", "v");
  Set("A\\C", "v");
  First();
  SecondAndFull();
  EXPECT_EQ(walks.skipped, 4u);  // the scratch key, A, B and C
}

// Times within the quiet time before the first walk are not trusted: a
// key written just before it is listed again by the second.
TEST_F(RescanRegTest, RecentTimesAreNotTrusted) {
  Set("A", "v");
  RescanWalk rescan;
  rescan.Record = &walks.tree;  // the default quiet time: two seconds
  EnumKeyTree(walks.first, HKEY_CURRENT_USER, scratch.Path(), true, stop, nullptr, nullptr,
              nullptr, &rescan);
  RescanWalk again;
  again.Basis.List = &walks.first;
  again.Basis.Tree = &walks.tree;
  EnumKeyTree(walks.second, HKEY_CURRENT_USER, scratch.Path(), true, stop, nullptr, nullptr,
              nullptr, &again);
  EXPECT_EQ(again.Skipped, 0u);
  EXPECT_EQ(Entries(walks.second), Entries(walks.first));
}

class RescanDirTest : public ::testing::Test {
 protected:
  RescanDirTest() : root(temp.Path() + "\\sys") { CreateDirectoryChain(root + "\\"); }

  void Write(const std::string& relative) {
    const std::string path = root + "\\" + relative;
    CreateDirectoryChain(path);
    ASSERT_TRUE(WriteWholeFile(path, "x"));
  }

  // Stamps every folder of the tree a day back, as if the tree had been
  // left alone since: folder times under Wine come from a clock coarser
  // than the test's steps.
  void AgeFolders(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(WidePath(folder + "\\*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
      const std::wstring name = found.cFileName;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") {
        AgeFolders(folder + "\\" + Utf8(name));
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    HANDLE handle = CreateFileW(WidePath(folder).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    value.QuadPart -= 24ull * 3600 * 10000000;
    FILETIME old{value.LowPart, value.HighPart};
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &old));
    CloseHandle(handle);
  }

  void First(bool age = true) {
    if (age) AgeFolders(root);
    RescanWalk rescan;
    rescan.Record = &walks.tree;
    ASSERT_EQ(EnumDirTree(walks.first, root, stop, nullptr, filter, nullptr, &rescan),
              static_cast<DWORD>(ERROR_SUCCESS));
  }

  void SecondAndFull() {
    RescanWalk rescan;
    rescan.Basis.List = &walks.first;
    rescan.Basis.Tree = &walks.tree;
    EnumDirTree(walks.second, root, stop, nullptr, filter, &walks.secondUnreadable, &rescan);
    walks.skipped = rescan.Skipped;
    EnumDirTree(walks.full, root, stop, nullptr, filter, &walks.fullUnreadable);
    EXPECT_EQ(Entries(walks.second), Entries(walks.full));
    EXPECT_EQ(walks.secondUnreadable, walks.fullUnreadable);
  }

  TempFolder temp{"rescandir"};
  std::string root;
  ExclusionMatcher matcher = Matcher("%SystemDir%\\wbem\\Repository\n");
  DirWalkFilter filter{&matcher, kSystemFolderTree, {}};
  std::atomic<int> stop{0};
  WalkPair walks;
};

TEST_F(RescanDirTest, SameSnapshotAsAFullWalkAfterEveryKindOfChange) {
  for (const char* file : {"top.dll", "a\\one.dll", "a\\b\\c\\deep.dll", "a\\b\\c\\d\\deeper.dll",
                           "a\\b2\\two.dll", "quiet\\q.dll", "quiet\\inner\\q2.dll",
                           "ren\\old.dll", "wbem\\Repository\\OBJECTS.DATA", "wbem\\wmic.exe",
                           "skipped\\s.dll", "gone\\g.dll", "empty\\none\\n.dll"}) {
    Write(file);
  }
  filter.SkippedFolders = {root + "\\skipped"};
  First();

  Write("a\\b\\c\\d\\new.dll");             // a new file deep below unchanged folders
  Write("a\\b\\c\\d\\e\\newer.dll");        // in a new folder there
  ASSERT_TRUE(MoveFileW(WidePath(root + "\\ren\\old.dll").c_str(),
                        WidePath(root + "\\ren\\new.dll").c_str()));
  ASSERT_TRUE(MoveFileW(WidePath(root + "\\quiet\\inner").c_str(),
                        WidePath(root + "\\quiet\\moved").c_str()));
  ASSERT_TRUE(DeleteTree(root + "\\gone"));
  Write("wbem\\Repository\\INDEX.BTR");     // covered: listed by neither walk
  Write("skipped\\later.dll");              // skipped: likewise
  Write("a\\one.dll");                      // rewritten: no new name
  SecondAndFull();
  // Taken over: a, a\b, a\b\c, a\b2, wbem, empty, empty\none; listed: the
  // root (gone went), c\d, ren, quiet, quiet\moved and the new e.
  EXPECT_EQ(walks.skipped, 7u);
}

TEST_F(RescanDirTest, AFolderThatCannotBeListedIsListedAgain) {
  Write("held\\h.dll");
  Write("free\\f.dll");
  AgeFolders(root);
  {
    HeldFolder held(root + "\\held");
    ASSERT_TRUE(held.Held());
    First(false);
  }
  // Not held any more: the second walk lists what the first could not.
  SecondAndFull();
  EXPECT_EQ(walks.skipped, 2u);  // the root and free
  EXPECT_NE(Entries(walks.second), Entries(walks.first));
}

// The watcher takes over unless told to list everything; its reports are
// the same either way.
TEST(RescanWatcher, FullRescanListsEverythingAndReportsTheSame) {
  for (bool full : {false, true}) {
    ScratchRegKey scratch("rescanwatch");
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path() + "\\Old", "v", "1"));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path() + "\\Grows", "v", "1"));
    RecordingSink sink(scratch.Path());
    WatchReg watcher;
    watcher.SetSink(&sink);
    watcher.SetWatchKey(HKEY_CURRENT_USER, scratch.Path(), 1);
    watcher.SetQuietTime(0);
    watcher.SetFullRescan(full);
    ASSERT_EQ(watcher.StartFirstSnapshot(), 1);
    ASSERT_TRUE(sink.WaitFor("first"));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path() + "\\Grows", "w", "1"));
    sink.Take();
    ASSERT_EQ(watcher.StartSecondSnapshot(), 1);
    ASSERT_TRUE(sink.WaitFor("second"));
    EXPECT_EQ(watcher.SecondScanSkipped(), full ? 0u : 2u) << full;  // the scratch key and Old
    ASSERT_EQ(watcher.StartCompare(), 1);
    ASSERT_TRUE(sink.WaitFor("done"));
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{"value:~\\Grows|w", "done"})) << full;
  }
}

}  // namespace
