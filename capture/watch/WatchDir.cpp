#include "WatchDir.h"

#include <windows.h>

#include <cwchar>
#include <map>
#include <mutex>

#include "DailyLog.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "PathJoin.h"
#include "UnicodeText.h"
#include "WideText.h"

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
  UniqueFile handle(CreateFileW(WidePath(folder).c_str(), FILE_READ_ATTRIBUTES,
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

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The folder's last-write time, read from the folder itself: on NTFS the
// copy in its parent's listing is brought up to date only now and then, so
// it may still show an earlier time. 0 when it cannot be read.
std::uint64_t FolderTime(const std::string& folder) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(folder).c_str(), GetFileExInfoStandard, &data)) return 0;
  return FileTimeValue(data.ftLastWriteTime);
}

// True when the volume that holds folder stamps a folder whenever an entry
// is created, deleted or renamed directly in it: NTFS and ReFS do; FAT
// stamps a folder only when it is made, and a network share may pass on
// whatever its server keeps. Wine answers "NTFS" for its drives on Linux
// folders, whose modification time behaves the same way. Asked once per
// volume.
bool VolumeKeepsFolderTimes(const std::string& folder) {
  const std::wstring path = WidePath(folder);
  std::vector<wchar_t> volume(path.size() + 2);
  if (!GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    return false;
  }
  const std::wstring volumePath(volume.data());
  static std::mutex lock;
  static std::map<std::wstring, bool> known;
  {
    std::lock_guard<std::mutex> hold(lock);
    auto found = known.find(volumePath);
    if (found != known.end()) return found->second;
  }
  wchar_t fileSystem[MAX_PATH + 1] = {};
  bool keeps = false;
  if (GetVolumeInformationW(volumePath.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                            MAX_PATH + 1)) {
    keeps = _wcsicmp(fileSystem, L"NTFS") == 0 || _wcsicmp(fileSystem, L"ReFS") == 0;
  }
  std::lock_guard<std::mutex> hold(lock);
  known.emplace(volumePath, keeps);
  return keeps;
}

// The second walk of a folder tree takes over, unlisted, the entries of
// each folder whose last-write time has not changed since the first walk,
// and visits the subfolders the first walk entered there the same way.
// That is exact for what the compare reports, files new by name: a file
// created, deleted or renamed in a folder changes that folder's time, and
// nothing else can add a name. A file whose content alone changed leaves
// its folder's time as it was, so a compare that is to report changed
// files as well would have to read each file's own time: a folder taken
// over cannot show it.
//
// Links are left to the listing: a folder that holds a link to a folder,
// and everything reached through such a link, is always listed (a link's
// target can change without its folder's time, and the time read through
// it is the link's own). A mount point is such a link, so the whole walk
// stays on the watched folder's volume.
class FolderTreeWalk {
 public:
  FolderTreeWalk(Snapshot& snapshot, const std::atomic<int>& stop,
                 std::atomic<std::size_t>* listed, TreeWalkFilter& filter,
                 const std::vector<std::string>& skipped, std::vector<std::string>* unreadable,
                 RescanWalk* rescan, bool timesKept)
      : snapshot_(snapshot),
        stop_(stop),
        listed_(listed),
        filter_(filter),
        skipped_(skipped),
        unreadable_(unreadable),
        rescan_(rescan),
        record_(rescan ? rescan->Record : nullptr),
        basis_(rescan && rescan->Basis.Usable() ? &rescan->Basis : nullptr),
        timesKept_(rescan != nullptr && timesKept) {}

  // folder is extended for each subfolder and given back unchanged.
  // before: the first walk's node of the same folder, or kNone;
  // belowLink: folder was reached through a link. Returns ERROR_SUCCESS,
  // or why folder could not be listed, whole or in part. A folder that is
  // gone by the time it is opened (deleted after its parent listed it)
  // lists nothing and is no error.
  DWORD ListFolder(std::string& folder, const FolderFrame* parent, std::uint32_t before,
                   bool belowLink) {
    // Read before the listing: whatever changes the folder while it is
    // listed then leaves a later time.
    const std::uint64_t lastWrite = timesKept_ && !belowLink ? FolderTime(folder) : 0;
    if (basis_ != nullptr && before != ScannedTree::kNone && lastWrite != 0 &&
        (*basis_->Tree)[before].LastWrite == lastWrite) {
      return TakeOver(folder, parent, before, lastWrite);
    }

    // Recorded even when it cannot be listed: a parent taken over visits
    // only the subfolders that have a node, and must visit this one again.
    const Snapshot::PathId pathId = snapshot_.AddPath(folder);
    const std::uint32_t node =
        record_ ? record_->Begin(pathId, snapshot_.Size()) : ScannedTree::kNone;
    const std::size_t folderLength = folder.size();
    folder += "\\*";
    WIN32_FIND_DATAW found;
    // The basic level leaves the 8.3 names out, which the walk never uses.
    UniqueFind find(FindFirstFileExW(WidePath(folder).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    const DWORD findError = find ? ERROR_SUCCESS : GetLastError();
    folder.resize(folderLength);
    if (findError != ERROR_SUCCESS) {
      if (record_) record_->End(node, snapshot_.Size(), 0);
      // ERROR_FILE_NOT_FOUND: the folder itself is gone, or it is a drive's
      // root without entries; ERROR_PATH_NOT_FOUND: a folder above it is gone.
      return findError == ERROR_FILE_NOT_FOUND || findError == ERROR_PATH_NOT_FOUND
                 ? static_cast<DWORD>(ERROR_SUCCESS)
                 : findError;
    }

    const FolderFrame frame{parent, folderLength, FolderIdentity()};
    std::uint32_t cursor = before + 1;
    bool linksHere = false;
    DWORD error = ERROR_SUCCESS;
    do {
      if (IsDotEntry(found.cFileName)) continue;
      // The UTF-8 goes into a string the walk keeps: no allocation per name.
      name_.clear();
      text::AppendUtf8FromUtf16(name_, reinterpret_cast<const char16_t*>(found.cFileName),
                                std::wcslen(found.cFileName));
      const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool isLink = isFolder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      linksHere = linksHere || isLink;
      if (isFolder && filter_.Enter(name_) == kNoRule) {
        const std::uint32_t childBefore =
            basis_ != nullptr && before != ScannedTree::kNone
                ? basis_->Tree->FindChild(*basis_->List, before, cursor, folderLength, name_)
                : ScannedTree::kNone;
        folder += '\\';
        folder += name_;
        if (!IsSkipped(folder) && (!isLink || !LeadsToEnclosingFolder(folder, frame))) {
          // The walk below reuses name_: the name is not read after this.
          if (ListFolder(folder, &frame, childBefore, belowLink || isLink) != ERROR_SUCCESS &&
              unreadable_) {
            unreadable_->push_back(folder);
          }
        }
        folder.resize(folderLength);
        filter_.Leave();
      } else {
        // A covered folder is noted like a file, and not entered.
        snapshot_.AddEntry(isFolder ? EntryKind::Folder : EntryKind::File, pathId, name_);
        CountEntry();
      }
      if (stop_.load()) break;
    } while (FindNextFileW(find.Get(), &found));
    if (!stop_.load()) {
      const DWORD nextError = GetLastError();
      if (nextError != ERROR_NO_MORE_FILES) error = nextError;
    }
    if (record_) {
      const bool trusted = error == ERROR_SUCCESS && !stop_.load() && !linksHere &&
                           lastWrite != 0 && lastWrite < rescan_->TrustedBefore;
      record_->End(node, snapshot_.Size(), trusted ? lastWrite : 0);
    }
    return error;
  }

 private:
  // The first walk's entries of folder, in its order, with each subfolder
  // it entered visited in its place.
  DWORD TakeOver(std::string& folder, const FolderFrame* parent, std::uint32_t before,
                 std::uint64_t lastWrite) {
    const Snapshot& list = *basis_->List;
    const ScannedTree& tree = *basis_->Tree;
    const std::size_t folderLength = folder.size();
    const FolderFrame frame{parent, folderLength, FolderIdentity()};
    const Snapshot::PathId pathId = snapshot_.AddPath(folder);
    const std::uint32_t node =
        record_ ? record_->Begin(pathId, snapshot_.Size()) : ScannedTree::kNone;
    ++rescan_->Skipped;
    std::uint32_t entry = tree[before].FirstEntry;
    for (std::uint32_t child = before + 1; child < tree.After(before) && !stop_.load();
         child = tree.After(child)) {
      CopyEntries(list, entry, tree[child].FirstEntry, pathId);
      entry = tree[child].EndEntry;
      const std::string_view name = list.Path(tree[child].Path).substr(folderLength + 1);
      // The same rules as the first walk's: what it entered they do not cover.
      if (filter_.Enter(name) != kNoRule) continue;
      folder += '\\';
      folder.append(name.data(), name.size());
      if (!IsSkipped(folder) && ListFolder(folder, &frame, child, false) != ERROR_SUCCESS &&
          unreadable_) {
        unreadable_->push_back(folder);
      }
      folder.resize(folderLength);
      filter_.Leave();
    }
    if (!stop_.load()) CopyEntries(list, entry, tree[before].EndEntry, pathId);
    if (record_) {
      const bool trusted = !stop_.load() && lastWrite < rescan_->TrustedBefore;
      record_->End(node, snapshot_.Size(), trusted ? lastWrite : 0);
    }
    return ERROR_SUCCESS;
  }

  void CopyEntries(const Snapshot& list, std::uint32_t from, std::uint32_t to,
                   Snapshot::PathId pathId) {
    for (std::uint32_t entry = from; entry < to; ++entry) {
      snapshot_.AddEntry(list.Kind(entry), pathId, list.Name(entry));
      CountEntry();
    }
  }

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
  std::vector<std::string>* unreadable_;
  RescanWalk* rescan_;
  ScannedTree* record_;
  const RescanBasis* basis_;
  const bool timesKept_;
  std::size_t count_ = 0;
  std::string name_;
};

}  // namespace

DWORD EnumDirTree(Snapshot& snapshot, const std::string& directory, const std::atomic<int>& stop,
                  std::atomic<std::size_t>* listed, const DirWalkFilter& walkFilter,
                  std::vector<std::string>* unreadable, RescanWalk* rescan) {
  std::string folder = TrimmedFolder(directory);
  if (folder.empty()) return ERROR_SUCCESS;
  const DWORD attributes = GetFileAttributesW(WidePath(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // A known folder the machine does not have yet: nothing to list.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
  // File rules are paths below the watched folder.
  TreeWalkFilter filter(walkFilter.Exclusions, walkFilter.Tree);
  if (filter.Start(std::string_view()) != kNoRule) return ERROR_SUCCESS;
  bool timesKept = false;
  std::uint32_t before = ScannedTree::kNone;
  if (rescan != nullptr) {
    const std::uint64_t start = FileTimeNow();
    rescan->TrustedBefore = start > rescan->QuietTime ? start - rescan->QuietTime : 0;
    timesKept = VolumeKeepsFolderTimes(folder);
    // The first walk's node of the watched folder is its first.
    if (rescan->Basis.Usable() &&
        rescan->Basis.List->Path((*rescan->Basis.Tree)[0].Path) == folder) {
      before = 0;
    }
  }
  return FolderTreeWalk(snapshot, stop, listed, filter, walkFilter.SkippedFolders, unreadable,
                        rescan, timesKept)
      .ListFolder(folder, nullptr, before, false);
}

WatchDir::~WatchDir() { StopAndWait(); }

void WatchDir::SetWatchDir(const std::string& directory) { Dir = directory; }

void WatchDir::PrepareWalk(bool) {
  walkDir_ = Dir;
  walkFilter_.Exclusions = Exclusions();
  walkFilter_.Tree = tree_;
  walkFilter_.SkippedFolders = skipped_;
}

DWORD WatchDir::Walk(Snapshot& snapshot, std::vector<std::string>& unreadable,
                     const std::atomic<int>& stop, std::atomic<std::size_t>* listed, bool,
                     RescanWalk* rescan) {
  return EnumDirTree(snapshot, walkDir_, stop, listed, walkFilter_, &unreadable, rescan);
}

std::vector<std::string> WatchDir::UnreadableFolders() { return UnreadablePaths(); }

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
