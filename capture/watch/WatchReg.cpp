#include "WatchReg.h"

#include <exception>
#include <utility>
#include <vector>

#include "DailyLog.h"
#include "FileSystem.h"
#include "ContentRootKey.h"
#include "MbcsText.h"
#include "RegistryKey.h"
#include "UnicodeText.h"
#include "WideText.h"

namespace {

constexpr char kDefaultValueName[] = "@";

// A key's last-write time changes when one of its values is set or
// deleted, and also when a subkey is created or deleted directly below it
// (the registry stamps the parent; Wine's server does the same, which
// EnumKeyTree's tests show). A key whose time did not change since the
// first walk therefore holds the same values and the same subkeys, in the
// same order; only its subkeys' own times can tell about anything deeper.
// Each subkey's time comes free with the parent's RegEnumKeyExW listing, so
// the second walk still lists the subkeys of a key that has some (opening
// each known subkey to ask for its time would cost as much), lists the
// values only of keys whose time changed or that are new, and does not
// even open a key that had neither subkeys nor anything else below it and
// whose time did not change.
class KeyTreeWalk {
 public:
  KeyTreeWalk(Snapshot& snapshot, bool recursive, const std::atomic<int>& stop,
              std::atomic<std::size_t>* listed, std::vector<std::string>* unreadable,
              TreeWalkFilter& filter, RescanWalk* rescan)
      : snapshot_(snapshot),
        recursive_(recursive),
        stop_(stop),
        listed_(listed),
        unreadable_(unreadable),
        filter_(filter),
        rescan_(rescan),
        record_(rescan ? rescan->Record : nullptr),
        basis_(rescan && rescan->Basis.Usable() ? &rescan->Basis : nullptr),
        keyName_(kKeyNameLength),
        valueName_(kValueNameLength) {}

  // path is the key's path text (UTF-8); it is extended for each subkey
  // and given back unchanged. lastWrite: the key's time (0: unknown);
  // before: the first walk's node of the same key, or ScannedTree::kNone.
  // key is null only for a key taken over whole (TakesOverUnopened).
  // Returns ERROR_SUCCESS, or the error of the first listing call that
  // failed: the key was listed only in part. Both of its listings are
  // tried, so a key whose values cannot be listed still has its subkeys
  // listed when they can be.
  DWORD ListKey(HKEY key, std::string& path, std::uint64_t lastWrite, std::uint32_t before) {
    const Snapshot::PathId pathId = snapshot_.AddPath(path);
    const std::uint32_t node =
        record_ ? record_->Begin(pathId, snapshot_.Size()) : ScannedTree::kNone;
    DWORD valuesError = ERROR_SUCCESS;
    if (Unchanged(before, lastWrite)) {
      CopyValues(before, pathId);
      ++rescan_->Skipped;
    } else {
      valuesError = ListValues(key, pathId);
    }
    DWORD subkeysError = ERROR_SUCCESS;
    if (key != nullptr && recursive_ && !stop_.load()) {
      subkeysError = ListSubkeys(key, pathId, path, before);
    }
    const DWORD error = valuesError != ERROR_SUCCESS ? valuesError : subkeysError;
    if (record_) {
      const bool trusted = error == ERROR_SUCCESS && !stop_.load() && lastWrite != 0 &&
                           lastWrite < rescan_->TrustedBefore;
      record_->End(node, snapshot_.Size(), trusted ? lastWrite : 0);
    }
    return error;
  }

 private:
  bool Unchanged(std::uint32_t before, std::uint64_t lastWrite) const {
    return basis_ != nullptr && before != ScannedTree::kNone && lastWrite != 0 &&
           (*basis_->Tree)[before].LastWrite == lastWrite;
  }

  // An unchanged key with no entry but values, not even a subkey that the
  // first walk could not open or that a rule covers: nothing to open.
  bool TakesOverUnopened(std::uint32_t before, std::uint64_t lastWrite) const {
    if (!recursive_ || !Unchanged(before, lastWrite)) return false;
    const ScannedNode& node = (*basis_->Tree)[before];
    if (node.Descendants != 0) return false;
    for (std::uint32_t entry = node.FirstEntry; entry < node.EndEntry; ++entry) {
      if (basis_->List->Kind(entry) != EntryKind::Value) return false;
    }
    return true;
  }

  // The values are the first entries of the key's range: its subkeys
  // follow them.
  void CopyValues(std::uint32_t before, Snapshot::PathId pathId) {
    const Snapshot& list = *basis_->List;
    const ScannedNode& node = (*basis_->Tree)[before];
    for (std::uint32_t entry = node.FirstEntry;
         entry < node.EndEntry && list.Kind(entry) == EntryKind::Value; ++entry) {
      snapshot_.AddEntry(EntryKind::Value, pathId, list.Name(entry));
      CountEntry();
    }
  }

  // A failing call ends the listing at once: a key may fail every call
  // (under Wine, Perflib\009 opens but cannot be enumerated), so trying the
  // next index would never end.
  DWORD ListValues(HKEY key, Snapshot::PathId pathId) {
    for (DWORD index = 0;; ++index) {
      DWORD length = kValueNameLength;
      const LONG result = RegEnumValueW(key, index, valueName_.data(), &length, nullptr, nullptr,
                                        nullptr, nullptr);
      if (result != ERROR_SUCCESS) return ListingError(result);
      if (length == 0) {
        snapshot_.AddEntry(EntryKind::Value, pathId, kDefaultValueName);
      } else {
        // The UTF-8 goes into a string the walk keeps, so a name costs no
        // allocation once the longest one so far has been met.
        valueText_.clear();
        text::AppendUtf8FromUtf16(valueText_, Units(valueName_), length);
        snapshot_.AddEntry(EntryKind::Value, pathId, valueText_);
      }
      CountEntry();
    }
  }

  DWORD ListSubkeys(HKEY key, Snapshot::PathId pathId, std::string& path, std::uint32_t before) {
    std::uint32_t cursor = before + 1;
    for (DWORD index = 0;; ++index) {
      DWORD length = kKeyNameLength;
      FILETIME lastWrite;
      const LONG result = RegEnumKeyExW(key, index, keyName_.data(), &length, nullptr, nullptr,
                                        nullptr, &lastWrite);
      if (result != ERROR_SUCCESS) return ListingError(result);
      // The name is converted once, onto the end of the path, and read
      // from there.
      const std::size_t parentLength = path.size();
      path += '\\';
      text::AppendUtf8FromUtf16(path, Units(keyName_), length);
      const std::string_view name = std::string_view(path).substr(parentLength + 1);
      snapshot_.AddEntry(EntryKind::Key, pathId, name);
      CountEntry();
      if (filter_.Enter(name) != kNoRule) {
        path.resize(parentLength);
        if (stop_.load()) return ERROR_SUCCESS;
        continue;  // covered: noted, never opened
      }
      const std::uint32_t childBefore =
          basis_ != nullptr && before != ScannedTree::kNone
              ? basis_->Tree->FindChild(*basis_->List, before, cursor, parentLength, name)
              : ScannedTree::kNone;
      const std::uint64_t childTime = FileTimeValue(lastWrite);
      if (TakesOverUnopened(childBefore, childTime)) {
        ListKey(nullptr, path, childTime, childBefore);
      } else {
        // Opened below the parent's handle rather than by its whole path
        // from the root: the same key, without the registry parsing the
        // path again and without a limit on the path's length.
        UniqueRegKey child;
        const LONG opened =
            RegOpenKeyExW(key, keyName_.data(), 0, KEY_READ | kRegistryView, child.Put());
        if (opened == ERROR_SUCCESS) {
          // Reuses keyName_: the name is not read from it after this.
          if (ListKey(child.Get(), path, childTime, childBefore) != ERROR_SUCCESS) {
            NoteUnreadable(path);
          }
        } else if (!VanishedMeanwhile(opened)) {
          NoteUnreadable(path);
        }
      }
      path.resize(parentLength);
      filter_.Leave();
      if (stop_.load()) return ERROR_SUCCESS;
    }
  }

  static const char16_t* Units(const std::vector<wchar_t>& buffer) {
    return reinterpret_cast<const char16_t*>(buffer.data());
  }

  // The end of a listing: ERROR_SUCCESS when it listed everything there
  // is, or when the key was deleted meanwhile (there is nothing left).
  static DWORD ListingError(LONG result) {
    return result == ERROR_NO_MORE_ITEMS || result == ERROR_KEY_DELETED
               ? static_cast<DWORD>(ERROR_SUCCESS)
               : static_cast<DWORD>(result);
  }

  // True when a subkey that the listing named is gone by the time it is
  // opened (the installation or another program deleted it), rather than
  // unreadable.
  static bool VanishedMeanwhile(LONG opened) {
    return opened == ERROR_FILE_NOT_FOUND || opened == ERROR_KEY_DELETED;
  }

  void NoteUnreadable(const std::string& path) {
    if (unreadable_) unreadable_->push_back(path);
  }

  void CountEntry() {
    ++count_;
    if (listed_) listed_->store(count_, std::memory_order_relaxed);
  }

  Snapshot& snapshot_;
  const bool recursive_;
  const std::atomic<int>& stop_;
  std::atomic<std::size_t>* listed_;
  std::vector<std::string>* unreadable_;
  TreeWalkFilter& filter_;
  RescanWalk* rescan_;
  ScannedTree* record_;
  const RescanBasis* basis_;
  std::size_t count_ = 0;
  std::vector<wchar_t> keyName_;
  std::vector<wchar_t> valueName_;
  std::string valueText_;
};

// The entry in its text form, "%s\%s\%s\%s": prefix, root name, key path
// and name. Built only when Trace lines are wanted.
void TraceEntry(EntryKind kind, const std::string& rootName, std::string_view path,
                std::string_view name) {
  if ((DailyLog::Instance().LevelMask.load() & LogTrace) == 0) return;
  QUILLAN_LOG(LogTrace, "%s\\%s\\%s\\%s", kind == EntryKind::Key ? "Key::  " : "Value::",
              rootName.c_str(), std::string(path).c_str(), std::string(name).c_str());
}

}  // namespace

std::string RootKeyToName(HKEY root) {
  // Only a predefined handle has a name: an opened key whose handle
  // happened to end in the same 32 bits is not one.
  const char* name = RootKeyName(RootKeyValue(root), RootKeys::Captured);
  return name != nullptr && RootKeyHandle(RootKeyValue(root)) == root ? name : std::string();
}

bool NameToRootKey(const std::string& name, HKEY& root) {
  std::uint32_t value = 0;
  if (!RootKeyFromName(name, RootKeys::Captured, value)) return false;
  root = RootKeyHandle(value);
  return true;
}

DWORD EnumKeyTree(Snapshot& snapshot, HKEY root, const std::string& keyPath, bool recursive,
                  const std::atomic<int>& stop, std::atomic<std::size_t>* listed,
                  std::vector<std::string>* unreadable, const ExclusionMatcher* exclusions,
                  RescanWalk* rescan) {
  if (RootKeyToName(root).empty()) return ERROR_SUCCESS;
  TreeWalkFilter filter(exclusions, RootKeyValue(root));
  if (filter.Start(keyPath) != kNoRule) return ERROR_SUCCESS;
  UniqueRegKey key;
  const LONG opened =
      RegOpenKeyExW(root, Wide(keyPath).c_str(), 0, KEY_READ | kRegistryView, key.Put());
  if (opened == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // nothing there yet
  if (opened != ERROR_SUCCESS) return static_cast<DWORD>(opened);
  std::uint64_t lastWrite = 0;
  if (rescan != nullptr) {
    const std::uint64_t start = FileTimeNow();
    rescan->TrustedBefore = start > rescan->QuietTime ? start - rescan->QuietTime : 0;
    FILETIME written;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, &written) == ERROR_SUCCESS) {
      lastWrite = FileTimeValue(written);
    }
  }
  // The first walk's node of the watched key is its first.
  const bool sameTree = rescan != nullptr && rescan->Basis.Usable() &&
                        rescan->Basis.List->Path((*rescan->Basis.Tree)[0].Path) == keyPath;
  const std::uint32_t before = sameTree ? 0 : ScannedTree::kNone;
  std::string path = keyPath;
  return KeyTreeWalk(snapshot, recursive, stop, listed, unreadable, filter, rescan)
      .ListKey(key.Get(), path, lastWrite, before);
}

WatchReg::~WatchReg() { StopAndWait(); }

void WatchReg::SetWatchKey(HKEY root, const std::string& keyPath, int recursive) {
  Root = root;
  SubKey = keyPath;
  Recursive = recursive;
}

void WatchReg::PrepareWalk(bool) {
  walkRoot_ = Root;
  walkKey_ = SubKey;
  walkRecursive_ = Recursive != 0;
  walkExclusions_ = Exclusions();
  rootName_ = RootKeyToName(Root);
}

DWORD WatchReg::Walk(Snapshot& snapshot, std::vector<std::string>& unreadable,
                     const std::atomic<int>& stop, std::atomic<std::size_t>* listed, bool,
                     RescanWalk* rescan) {
  return EnumKeyTree(snapshot, walkRoot_, walkKey_, walkRecursive_, stop, listed, &unreadable,
                     walkExclusions_, rescan);
}

std::vector<std::string> WatchReg::UnreadableKeys() {
  std::vector<std::string> keys = UnreadablePaths();
  for (std::string& path : keys) path = rootName_ + "\\" + path;
  return keys;
}

void WatchReg::ReportAdded(IWatchRegSink* sink, const Snapshot& second, std::size_t entry) {
  const EntryKind kind = second.Kind(entry);
  const std::string_view path = second.Path(second.PathOf(entry));
  const std::string_view name = second.Name(entry);
  TraceEntry(kind, rootName_, path, name);
  std::string keyPath(path.data(), path.size());
  if (kind == EntryKind::Key) {
    keyPath += '\\';
    keyPath.append(name.data(), name.size());
    mbcs::TrimBackslashes(keyPath);
    sink->OnNewKey(this, walkRoot_, keyPath);
  } else {
    mbcs::TrimBackslashes(keyPath);
    sink->OnNewValue(this, walkRoot_, keyPath, std::string(name.data(), name.size()));
  }
}
