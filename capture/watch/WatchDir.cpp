#include "WatchDir.h"

#include <windows.h>

#include <cwchar>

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

class FolderTreeWalk {
 public:
  FolderTreeWalk(Snapshot& snapshot, const std::atomic<int>& stop,
                 std::atomic<std::size_t>* listed, TreeWalkFilter& filter,
                 const std::vector<std::string>& skipped, std::vector<std::string>* unreadable)
      : snapshot_(snapshot),
        stop_(stop),
        listed_(listed),
        filter_(filter),
        skipped_(skipped),
        unreadable_(unreadable) {}

  // folder is extended for each subfolder and given back unchanged.
  // Returns ERROR_SUCCESS, or why folder could not be listed, whole or in
  // part. A folder that is gone by the time it is opened (deleted after
  // its parent listed it) lists nothing and is no error.
  DWORD ListFolder(std::string& folder, const FolderFrame* parent) {
    const std::size_t folderLength = folder.size();
    folder += "\\*";
    WIN32_FIND_DATAW found;
    // The basic level leaves the 8.3 names out, which the walk never uses.
    UniqueFind find(FindFirstFileExW(WidePath(folder).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    const DWORD findError = find ? ERROR_SUCCESS : GetLastError();
    folder.resize(folderLength);
    // ERROR_FILE_NOT_FOUND: the folder itself is gone, or it is a drive's
    // root without entries; ERROR_PATH_NOT_FOUND: a folder above it is gone.
    if (findError == ERROR_FILE_NOT_FOUND || findError == ERROR_PATH_NOT_FOUND) {
      return ERROR_SUCCESS;
    }
    if (findError != ERROR_SUCCESS) return findError;

    const FolderFrame frame{parent, folderLength, FolderIdentity()};
    bool pathStored = false;
    Snapshot::PathId pathId = 0;
    do {
      if (IsDotEntry(found.cFileName)) continue;
      // The UTF-8 goes into a string the walk keeps: no allocation per name.
      name_.clear();
      text::AppendUtf8FromUtf16(name_, reinterpret_cast<const char16_t*>(found.cFileName),
                                std::wcslen(found.cFileName));
      const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (isFolder && filter_.Enter(name_) == kNoRule) {
        folder += '\\';
        folder += name_;
        if (!IsSkipped(folder) && ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
                                   !LeadsToEnclosingFolder(folder, frame))) {
          // The walk below reuses name_: the name is not read after this.
          if (ListFolder(folder, &frame) != ERROR_SUCCESS && unreadable_) {
            unreadable_->push_back(folder);
          }
        }
        folder.resize(folderLength);
        filter_.Leave();
      } else {
        if (!pathStored) {
          pathId = snapshot_.AddPath(folder);
          pathStored = true;
        }
        // A covered folder is noted like a file, and not entered.
        snapshot_.AddEntry(isFolder ? EntryKind::Folder : EntryKind::File, pathId, name_);
        CountEntry();
      }
      if (stop_.load()) return ERROR_SUCCESS;
    } while (FindNextFileW(find.Get(), &found));
    const DWORD nextError = GetLastError();
    return nextError == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : nextError;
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
  std::vector<std::string>* unreadable_;
  std::size_t count_ = 0;
  std::string name_;
};

}  // namespace

DWORD EnumDirTree(Snapshot& snapshot, const std::string& directory, const std::atomic<int>& stop,
                  std::atomic<std::size_t>* listed, const DirWalkFilter& walkFilter,
                  std::vector<std::string>* unreadable) {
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
  return FolderTreeWalk(snapshot, stop, listed, filter, walkFilter.SkippedFolders, unreadable)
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

DWORD WatchDir::Walk(Snapshot& snapshot, std::vector<std::string>& unreadable,
                     const std::atomic<int>& stop, std::atomic<std::size_t>* listed, bool) {
  return EnumDirTree(snapshot, walkDir_, stop, listed, walkFilter_, &unreadable);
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
