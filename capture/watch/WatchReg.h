// The registry watcher: lists one key tree before and after an
// installation, on a worker thread per job, and reports every key and
// value that the second listing holds and the first does not.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "IWatchReg.h"
#include "ScannedTree.h"
#include "Snapshot.h"
#include "SnapshotWatcher.h"
#include "UniqueHandle.h"

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
// "HKEY_CURRENT_CONFIG"; empty for any other root, which a watcher does not
// list.
std::string RootKeyToName(HKEY root);
// The root named by name, letter case ignored; false for any other text.
bool NameToRootKey(const std::string& name, HKEY& root);

// Appends to snapshot the values of root\keyPath and, when recursive, its
// subkeys depth first in registry index order: a key's values, then for
// each subkey its key entry followed at once by the subkey's own listing.
// A default value is listed with the name "@".
//
// Returns ERROR_SUCCESS, or the error that kept root\keyPath itself from
// being opened or listed (then what was listed is of no use). A keyPath
// that does not exist lists nothing and is no error.
//
// A subkey that cannot be opened keeps its key entry and is not listed; a
// listing call that fails with anything but ERROR_NO_MORE_ITEMS ends that
// key's listing of values or subkeys at once. Either way the walk goes on
// with the next sibling, and unreadable, when given, receives the key's
// path (below root). A key deleted while the walk lists it (its open
// fails with ERROR_FILE_NOT_FOUND, a listing call with ERROR_KEY_DELETED)
// simply ends, as if it had never been there. The walk ends early when
// stop becomes set. listed, when given, counts the entries as they are
// appended.
//
// Names come from the W functions and are stored as UTF-8, each exactly as
// the registry holds it.
//
// exclusions, when given: a subkey that a key rule covers keeps its key
// entry (so a compare still sees it appear) but is neither opened nor
// listed, and nothing below it is; when a rule covers keyPath itself,
// nothing is listed. Value rules are not looked at here.
//
// rescan, when given: the walk records each key it lists in rescan->Record
// (when set), and, when rescan->Basis holds an earlier walk of the same
// tree with the same rules, takes over the values of each key whose
// last-write time has not changed since then instead of listing them
// (see KeyTreeWalk in WatchReg.cpp): the snapshot is the same as a walk
// without a basis gives, entry for entry and in the same order.
DWORD EnumKeyTree(Snapshot& snapshot, HKEY root, const std::string& keyPath, bool recursive,
                  const std::atomic<int>& stop, std::atomic<std::size_t>* listed = nullptr,
                  std::vector<std::string>* unreadable = nullptr,
                  const ExclusionMatcher* exclusions = nullptr, RescanWalk* rescan = nullptr);

class WatchReg : public SnapshotWatcher<IWatchRegSink, IWatchReg> {
 public:
  WatchReg() = default;
  ~WatchReg() override;

  // Only while no worker runs.
  void SetWatchKey(HKEY root, const std::string& keyPath, int recursive) override;

  // Keys below the watched key that the last first or second snapshot
  // could not open or list, as "ROOT\path": what the installation added
  // below them is unknown, and none of it is reported.
  std::vector<std::string> UnreadableKeys();

 private:
  void PrepareWalk(bool first) override;
  DWORD Walk(Snapshot& snapshot, std::vector<std::string>& unreadable,
             const std::atomic<int>& stop, std::atomic<std::size_t>* listed, bool first,
             RescanWalk* rescan) override;
  void ReportAdded(IWatchRegSink* sink, const Snapshot& second, std::size_t entry) override;

  // Set while no worker runs.
  int Recursive = 0;
  HKEY Root = HKEY_CURRENT_USER;
  std::string SubKey;
  // What a snapshot worker lists, copied when it is started.
  HKEY walkRoot_ = HKEY_CURRENT_USER;
  std::string walkKey_;
  bool walkRecursive_ = false;
  const ExclusionMatcher* walkExclusions_ = nullptr;
  std::string rootName_;
};
