#include "WatchDir.h"

#include <windows.h>

#include <cstring>

#include "DailyLog.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "PathJoin.h"

namespace {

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
  const FolderFrame* parent;
  std::size_t pathLength;
  mutable FolderIdentity identity;
};

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

class FolderTreeWalk {
 public:
  FolderTreeWalk(Snapshot& snapshot, const std::atomic<int>& stop,
                 std::atomic<std::size_t>* listed, TreeWalkFilter& filter,
                 const std::vector<std::string>& skipped)
      : snapshot_(snapshot), stop_(stop), listed_(listed), filter_(filter), skipped_(skipped) {}

  // folder is extended for each subfolder and given back unchanged.
  void ListFolder(std::string& folder, const FolderFrame* parent) {
    const std::size_t folderLength = folder.size();
    folder += "\\*.*";
    if (folder.size() >= MAX_PATH) {  // the narrow functions cannot take it
      folder.resize(folderLength);
      return;
    }
    WIN32_FIND_DATAA found;
    UniqueFind find(FindFirstFileA(folder.c_str(), &found));
    folder.resize(folderLength);
    if (!find) return;

    const FolderFrame frame{parent, folderLength, FolderIdentity()};
    bool pathStored = false;
    Snapshot::PathId pathId = 0;
    do {
      if (IsDotEntry(found.cFileName)) continue;
      const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (isFolder && filter_.Enter(found.cFileName) == kNoRule) {
        folder += '\\';
        folder += found.cFileName;
        if (!IsSkipped(folder) && ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
                                   !LeadsToEnclosingFolder(folder, frame))) {
          ListFolder(folder, &frame);
        }
        folder.resize(folderLength);
        filter_.Leave();
      } else {
        if (!pathStored) {
          pathId = snapshot_.AddPath(folder);
          pathStored = true;
        }
        // A covered folder is noted like a file, and not entered.
        snapshot_.AddEntry(isFolder ? EntryKind::Folder : EntryKind::File, pathId,
                           found.cFileName);
        CountEntry();
      }
      if (stop_.load()) break;
    } while (FindNextFileA(find.Get(), &found));
  }

 private:
  bool IsSkipped(const std::string& folder) const {
    for (const std::string& skipped : skipped_) {
      if (skipped.size() == folder.size() && mbcs::CompareNoCase(skipped, folder) == 0) return true;
    }
    return false;
  }

  // True when the link at linkPath leads to the folder of frame or of one
  // of its parents: entering it would repeat the walk without end.
  bool LeadsToEnclosingFolder(const std::string& linkPath, const FolderFrame& frame) const {
    const FolderIdentity target = IdentityOf(linkPath);
    if (!target.known) return false;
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
    if (listed_) listed_->store(count_, std::memory_order_relaxed);
  }

  Snapshot& snapshot_;
  const std::atomic<int>& stop_;
  std::atomic<std::size_t>* listed_;
  TreeWalkFilter& filter_;
  const std::vector<std::string>& skipped_;
  std::size_t count_ = 0;
};

}  // namespace

void EnumDirTree(Snapshot& snapshot, const std::string& directory, const std::atomic<int>& stop,
                 std::atomic<std::size_t>* listed, const DirWalkFilter& walkFilter) {
  std::string folder = TrimmedFolder(directory);
  if (folder.empty() || !PathExists(folder)) return;
  // File rules are paths below the watched folder.
  TreeWalkFilter filter(walkFilter.Exclusions, walkFilter.Tree);
  if (filter.Start(std::string_view()) != kNoRule) return;
  FolderTreeWalk(snapshot, stop, listed, filter, walkFilter.SkippedFolders)
      .ListFolder(folder, nullptr);
}

WatchDir::~WatchDir() { StopAndWait(); }

void WatchDir::SetWatchDir(const std::string& directory) { Dir = directory; }

void WatchDir::PrepareWalk(bool) {
  walkDir_ = Dir;
  walkFilter_.Exclusions = Exclusions();
  walkFilter_.Tree = tree_;
  walkFilter_.SkippedFolders = skipped_;
}

void WatchDir::Walk(Snapshot& snapshot, const std::atomic<int>& stop,
                    std::atomic<std::size_t>* listed, bool) {
  EnumDirTree(snapshot, walkDir_, stop, listed, walkFilter_);
}

void WatchDir::ReportAdded(IWatchDirSink* sink, const Snapshot& second, std::size_t entry) {
  const std::string_view folder = second.Path(second.PathOf(entry));
  const std::string_view name = second.Name(entry);
  std::string path(folder.data(), folder.size());
  path += '\\';
  path.append(name.data(), name.size());
  if (second.Kind(entry) == EntryKind::Folder) {
    sink->OnNewExcludedFolder(this, path);
  } else {
    sink->OnNewFile(this, path);
  }
}
