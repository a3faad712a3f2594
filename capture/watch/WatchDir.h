// The directory watcher: lists every file below one folder before and
// after an installation, on a worker thread per job, and reports every file
// that the second listing holds and the first does not.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "IWatchDir.h"
#include "ScannedTree.h"
#include "Snapshot.h"
#include "SnapshotWatcher.h"

// Appends to snapshot every file below directory, depth first in the order
// the file system returns the entries: a folder's whole content at the
// place where the folder was found. The directory is taken with white space
// off both ends and every trailing backslash off; a file's full path is its
// folder's path, a backslash and its name. Hidden and system entries are
// included. The walk ends early when stop becomes set.
//
// Returns ERROR_SUCCESS, or the error that kept directory itself from
// being listed (ERROR_DIRECTORY when it is a file): then what was listed
// is of no use. A directory that does not exist lists nothing and is no
// error. A folder below it that cannot be listed, whole or in part,
// contributes what was listed of it, and unreadable, when given, receives
// its full path; one deleted after its parent listed it contributes
// nothing and is not unreadable.
//
// Paths are UTF-8 and go through the W functions in the "\\?\" form once
// they are too long for the classic limit (WidePath), so a tree of any
// depth is listed whole; every name comes as the file system holds it.
//
// Links to folders are entered, except a link that leads back to a folder
// the walk is already inside, which would never end.
//
// rescan, when given: the walk records each folder it lists in
// rescan->Record (when set), and, when rescan->Basis holds an earlier walk
// of the same folder with the same rules, takes over, unlisted, the
// entries of each folder whose last-write time has not changed since then
// on a volume that keeps such times (see FolderTreeWalk in WatchDir.cpp):
// the snapshot is the same as a walk without a basis gives, entry for
// entry and in the same order. Elsewhere, and wherever a time cannot be
// read, folders are listed as without it.
//
// What a walk leaves out.
struct DirWalkFilter {
  // A folder that a rule of this file tree covers (by its path below
  // directory) is appended as a Folder entry and not entered. Files are
  // listed whatever the rules say; the compare's reports are checked
  // against them.
  const ExclusionMatcher* Exclusions = nullptr;
  std::uint32_t Tree = kSystemFolderTree;
  // Folders (full paths, any letter case, no trailing backslash) below
  // directory that are neither entered nor listed: another watcher's
  // tree, or the install directory, which is the package itself. One that
  // is directory itself or holds it skips nothing: the watched tree is
  // always walked whole.
  std::vector<std::string> SkippedFolders;
};

DWORD EnumDirTree(Snapshot& snapshot, const std::string& directory, const std::atomic<int>& stop,
                  std::atomic<std::size_t>* listed = nullptr,
                  const DirWalkFilter& filter = DirWalkFilter(),
                  std::vector<std::string>* unreadable = nullptr, RescanWalk* rescan = nullptr);

class WatchDir : public SnapshotWatcher<IWatchDirSink, IWatchDir> {
 public:
  WatchDir() = default;
  ~WatchDir() override;

  // Only while no worker runs.
  void SetWatchDir(const std::string& directory) override;
  // The file tree whose rules apply (with SetExclusions), and the folders
  // the walks leave out (as DirWalkFilter takes them: without trailing
  // backslashes). Only while no worker runs.
  void SetFileTree(std::uint32_t tree) { tree_ = tree; }
  void SetSkippedFolders(std::vector<std::string> folders) { skipped_ = std::move(folders); }

  // Folders below the watched one that the last first or second snapshot
  // could not list, as full paths: what the installation added in them is
  // unknown, and none of it is reported.
  std::vector<std::string> UnreadableFolders();

 private:
  void PrepareWalk(bool first) override;
  DWORD Walk(Snapshot& snapshot, std::vector<std::string>& unreadable,
             const std::atomic<int>& stop, std::atomic<std::size_t>* listed, bool first,
             RescanWalk* rescan) override;
  void ReportAdded(IWatchDirSink* sink, const Snapshot& second, std::size_t entry) override;

  std::string Dir;
  std::uint32_t tree_ = kSystemFolderTree;
  std::vector<std::string> skipped_;
  // Dir and the filter as they were when the running snapshot started.
  std::string walkDir_;
  DirWalkFilter walkFilter_;
};
