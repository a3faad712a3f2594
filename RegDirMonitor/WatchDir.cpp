/*
 * Lists a folder tree's files into a Snapshot and runs two listings and their comparison on one
 * worker, reporting to a sink. Each Start call launches the worker. A snapshot worker walks the
 * folder into a local Snapshot and moves it into FirstSnapshot or SecondSnapshot under ListLock.
 * The compare worker takes both lists out, reports each added file path through OnNewFile, then
 * calls OnCompareDone. The compare uses whatever the two lists hold when it runs, so both
 * snapshots must have finished first. Only files become entries; folders appear only as the path
 * text of the files they hold.
 */
#include "WatchDir.h"

#include <windows.h>

#include <cstring>
#include <exception>
#include <utility>

#include "DailyLog.h"
#include "FileSystem.h"
#include "MbcsText.h"

namespace {

// Volume serial and file index identify a folder independently of the path or link used to reach
// it.
struct FolderIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool known = false;

  bool SameFolder(const FolderIdentity& other) const {
    return known && other.known && volume == other.volume && indexHigh == other.indexHigh &&
           indexLow == other.indexLow;
  }
};

// Opening a link without FILE_FLAG_OPEN_REPARSE_POINT follows it, so a
// link gives the identity of the folder it leads to.
FolderIdentity IdentityOf(const std::string& folder) {
  FolderIdentity identity;
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileA open a directory. A folder that cannot be opened
  // stays unknown, and an unknown identity never equals any other.
  UniqueFile handle(CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  if (handle && GetFileInformationByHandle(handle.Get(), &information)) {
    identity.volume = information.dwVolumeSerialNumber;
    identity.indexHigh = information.nFileIndexHigh;
    identity.indexLow = information.nFileIndexLow;
    identity.known = true;
  }
  return identity;
}

// One folder being listed; its path is the first pathLength bytes of the
// walk's path buffer. Identities are looked up only when a link is met.
struct FolderFrame {
  // The parent chain is exactly the folders currently being listed, from this one up to the walk's
  // root.
  const FolderFrame* parent;
  std::size_t pathLength;
  // Mutable so LeadsToEnclosingFolder can fill it in lazily through const frame pointers.
  mutable FolderIdentity identity;
};

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

class FolderTreeWalk {
 public:
  FolderTreeWalk(Snapshot& snapshot, const std::atomic<int>& stop,
                 std::atomic<std::size_t>* listed)
      : snapshot_(snapshot), stop_(stop), listed_(listed) {}

  // folder is extended for each subfolder and given back unchanged.
  void ListFolder(std::string& folder, const FolderFrame* parent) {
    const std::size_t folderLength = folder.size();
    folder += "\\*.*";
    // Such a folder is left out silently, with folder restored first.
    if (folder.size() >= MAX_PATH) {  // the narrow functions cannot take it
      folder.resize(folderLength);
      return;
    }
    WIN32_FIND_DATAA found;
    UniqueFind find(FindFirstFileA(folder.c_str(), &found));
    // Restored straight away so folder again holds the plain folder path for AddPath and for
    // building subfolder paths.
    folder.resize(folderLength);
    if (!find) return;

    // The frame lives on this call's stack, and children point to it only while they recurse below
    // it.
    const FolderFrame frame{parent, folderLength, FolderIdentity()};
    // The path is stored at the first file, so a folder holding only subfolders adds no path, and
    // all its files share one id.
    bool pathStored = false;
    Snapshot::PathId pathId = 0;
    do {
      if (IsDotEntry(found.cFileName)) continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        folder += '\\';
        folder += found.cFileName;
        // Only directories that are reparse points are checked. A link whose target cannot be
        // identified is entered.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
            !LeadsToEnclosingFolder(folder, frame)) {
          ListFolder(folder, &frame);
        }
        folder.resize(folderLength);
      } else {
        if (!pathStored) {
          pathId = snapshot_.AddPath(folder);
          pathStored = true;
        }
        snapshot_.AddEntry(EntryKind::File, pathId, found.cFileName);
        CountEntry();
      }
      // Checked after every entry, so a stop unwinds level by level, each level ending after its
      // current entry.
      if (stop_.load()) break;
    } while (FindNextFileA(find.Get(), &found));
  }

 private:
  // True when the link at linkPath leads to the folder of frame or of one
  // of its parents: entering it would repeat the walk without end.
  bool LeadsToEnclosingFolder(const std::string& linkPath, const FolderFrame& frame) const {
    const FolderIdentity target = IdentityOf(linkPath);
    if (!target.known) return false;
    // Every enclosing folder's path is a prefix of linkPath, so its identity can be taken from the
    // first pathLength bytes.
    for (const FolderFrame* enclosing = &frame; enclosing; enclosing = enclosing->parent) {
      if (!enclosing->identity.known) {
        enclosing->identity = IdentityOf(linkPath.substr(0, enclosing->pathLength));
      }
      if (target.SameFolder(enclosing->identity)) return true;
    }
    return false;
  }

  void CountEntry() {
    ++count_;
    // Publishes the running count for readers elsewhere. The count is per walk and only grows.
    if (listed_) listed_->store(count_, std::memory_order_relaxed);
  }

  Snapshot& snapshot_;
  const std::atomic<int>& stop_;
  std::atomic<std::size_t>* listed_;
  std::size_t count_ = 0;
};

}  // namespace

void EnumDirTree(Snapshot& snapshot, const std::string& directory, const std::atomic<int>& stop,
                 std::atomic<std::size_t>* listed) {
  std::string folder = directory;
  mbcs::TrimWhiteSpace(folder);
  mbcs::TrimTrailingBackslashes(folder);
  // A blank or missing folder leaves the snapshot empty.
  if (folder.empty() || !PathExists(folder)) return;
  FolderTreeWalk(snapshot, stop, listed).ListFolder(folder, nullptr);
}

// Waits for the worker, which uses this object's members, before they are destroyed.
WatchDir::~WatchDir() { worker_.StopAndWait(); }

void WatchDir::SetSink(IWatchDirSink* sink) {
  // A null sink is ignored, so a sink once set cannot be cleared here.
  if (sink != nullptr) Sink.store(sink);
}

void WatchDir::SetWatchDir(const std::string& directory) { Dir = directory; }

int WatchDir::StartFirstSnapshot() { return StartSnapshot(FirstSnapshot, &FirstSnapshotWorker); }

int WatchDir::StartSecondSnapshot() { return StartSnapshot(SecondSnapshot, &SecondSnapshotWorker); }

int WatchDir::StartSnapshot(Snapshot& target, WatcherThread::Procedure worker) {
  // The preparation clears the target list under ListLock, copies Dir so later SetWatchDir calls
  // do not touch this walk, and resets the progress count.
  return worker_.Start(worker, this, [this, &target] {
    {
      CriticalSectionLock lock(ListLock);
      target.Clear();
    }
    walkDir_ = Dir;
    entriesListed_.store(0);
  });
}

int WatchDir::StartCompare() {
  return worker_.Start(&CompareWorker, this, [] {});
}

void WatchDir::Stop() { worker_.RequestStop(); }

unsigned __stdcall WatchDir::FirstSnapshotWorker(void* watcher) {
  auto* self = static_cast<WatchDir*>(watcher);
  self->RunSnapshot(self->FirstSnapshot, true);
  return 0;
}

unsigned __stdcall WatchDir::SecondSnapshotWorker(void* watcher) {
  auto* self = static_cast<WatchDir*>(watcher);
  self->RunSnapshot(self->SecondSnapshot, false);
  return 0;
}

unsigned __stdcall WatchDir::CompareWorker(void* watcher) {
  static_cast<WatchDir*>(watcher)->RunCompare();
  return 0;
}

void WatchDir::RunSnapshot(Snapshot& target, bool first) {
  Snapshot taken;
  try {
    EnumDirTree(taken, walkDir_, worker_.StopFlag(), &entriesListed_);
    taken.ShrinkToFit();
  } catch (const std::exception&) {
    QUILLAN_LOG(LogError, "WatchDir::EnumDirTree, out of memory after %u files",
                static_cast<unsigned>(taken.Size()));
  }
  // A stopped worker keeps its record, so the next start waits for it.
  if (worker_.IsStopRequested()) return;
  // The list is stored before the record is cleared, so a start issued
  // once the record is gone always sees it.
  {
    CriticalSectionLock lock(ListLock);
    target = std::move(taken);
  }
  worker_.ClearRecordedWorker();
  IWatchDirSink* sink = Sink.load();
  // A stop that arrives after storing keeps the list but skips the sink.
  if (worker_.IsStopRequested() || sink == nullptr) return;
  if (first) {
    sink->OnFirstSnapshotDone(this);
  } else {
    sink->OnSecondSnapshotDone(this);
  }
}

void WatchDir::RunCompare() {
  Snapshot first;
  Snapshot second;
  {
    CriticalSectionLock lock(ListLock);
    first = std::move(FirstSnapshot);
    second = std::move(SecondSnapshot);
    // Clearing after the move leaves both members empty, whatever state the move left them in, for
    // the next round.
    FirstSnapshot.Clear();
    SecondSnapshot.Clear();
  }
  std::vector<std::size_t> added;
  try {
    added = FindAddedEntries(first, second);
  } catch (const std::exception&) {
    QUILLAN_LOG(LogError, "WatchDir::Compare, out of memory; nothing is reported");
    added.clear();
  }
  // first is freed before reporting. second is kept because the reported folders and names are
  // views into its arena.
  first.Clear();
  worker_.ClearRecordedWorker();

  IWatchDirSink* sink = Sink.load();
  if (worker_.IsStopRequested() || sink == nullptr) return;
  std::string path;
  for (std::size_t entry : added) {
    const std::string_view folder = second.Path(second.PathOf(entry));
    const std::string_view name = second.Name(entry);
    path.assign(folder.data(), folder.size());
    path += '\\';
    path.append(name.data(), name.size());
    sink->OnNewFile(this, path);
    // A stop between files ends the reporting without OnCompareDone.
    if (worker_.IsStopRequested()) return;
  }
  sink->OnCompareDone(this);
}

SnapshotStats WatchDir::StatsOf(const Snapshot& snapshot) {
  // Taken under ListLock so a list is not read while a worker moves one in or out.
  CriticalSectionLock lock(ListLock);
  SnapshotStats stats;
  stats.Entries = snapshot.Size();
  stats.Bytes = snapshot.MemoryBytes();
  return stats;
}

SnapshotStats WatchDir::FirstSnapshotStats() { return StatsOf(FirstSnapshot); }

SnapshotStats WatchDir::SecondSnapshotStats() { return StatsOf(SecondSnapshot); }
