#include "WatchReg.h"

#include <exception>
#include <utility>
#include <vector>

#include "DailyLog.h"
#include "ContentRootKey.h"
#include "MbcsText.h"
#include "RegistryKey.h"

namespace {

struct RootName {
  HKEY root;
  const char* name;
};

// In the order NameToRootKey tries them.
const RootName kRootNames[] = {
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};


constexpr char kDefaultValueName[] = "@";

class KeyTreeWalk {
 public:
  KeyTreeWalk(Snapshot& snapshot, bool recursive, const std::atomic<int>& stop,
              std::atomic<std::size_t>* listed, std::vector<std::string>* unreadable,
              TreeWalkFilter& filter)
      : snapshot_(snapshot),
        recursive_(recursive),
        stop_(stop),
        listed_(listed),
        unreadable_(unreadable),
        filter_(filter),
        keyName_(kKeyNameBytes),
        valueName_(kValueNameBytes) {}

  // path is the key's path text; it is extended for each subkey and given
  // back unchanged.
  void ListKey(HKEY key, std::string& path) {
    const Snapshot::PathId pathId = snapshot_.AddPath(path);
    if (!ListValues(key, pathId)) {
      NoteUnreadable(path);
      return;
    }
    if (!recursive_ || stop_.load()) return;
    ListSubkeys(key, pathId, path);
  }

 private:
  // False when the listing failed. A failing call ends the listing at once:
  // a key may fail every call (under Wine, Perflib\009 opens but cannot be
  // enumerated), so trying the next index would never end.
  bool ListValues(HKEY key, Snapshot::PathId pathId) {
    for (DWORD index = 0;; ++index) {
      DWORD length = kValueNameBytes;
      const LONG result = RegEnumValueA(key, index, valueName_.data(), &length, nullptr, nullptr,
                                        nullptr, nullptr);
      if (result == ERROR_NO_MORE_ITEMS) return true;
      if (result != ERROR_SUCCESS) return false;
      const std::string_view name =
          length == 0 ? std::string_view(kDefaultValueName) : std::string_view(valueName_.data(), length);
      snapshot_.AddEntry(EntryKind::Value, pathId, name);
      CountEntry();
    }
  }

  void ListSubkeys(HKEY key, Snapshot::PathId pathId, std::string& path) {
    for (DWORD index = 0;; ++index) {
      DWORD length = kKeyNameBytes;
      FILETIME lastWrite;
      if (RegEnumKeyExA(key, index, keyName_.data(), &length, nullptr, nullptr, nullptr,
                        &lastWrite) != ERROR_SUCCESS) {
        return;
      }
      const std::string_view name(keyName_.data(), length);
      snapshot_.AddEntry(EntryKind::Key, pathId, name);
      CountEntry();
      if (filter_.Enter(name) != kNoRule) {
        if (stop_.load()) return;
        continue;  // covered: noted, never opened
      }
      // Opened below the parent's handle rather than by its whole path from
      // the root: the same key, without the registry parsing the path again
      // and without a limit on the path's length.
      UniqueRegKey child;
      const std::size_t parentLength = path.size();
      path += '\\';
      path.append(name.data(), name.size());
      if (RegOpenKeyExA(key, keyName_.data(), 0, KEY_READ | kRegistryView, child.Put()) == ERROR_SUCCESS) {
        ListKey(child.Get(), path);  // reuses keyName_: name is not used after this
      } else {
        NoteUnreadable(path);
      }
      path.resize(parentLength);
      filter_.Leave();
      if (stop_.load()) return;
    }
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
  std::size_t count_ = 0;
  std::vector<char> keyName_;
  std::vector<char> valueName_;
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
  for (const RootName& entry : kRootNames) {
    if (entry.root == root) return entry.name;
  }
  return std::string();
}

bool NameToRootKey(const std::string& name, HKEY& root) {
  for (const RootName& entry : kRootNames) {
    if (mbcs::CompareNoCase(name, entry.name) == 0) {
      root = entry.root;
      return true;
    }
  }
  return false;
}

void EnumKeyTree(Snapshot& snapshot, HKEY root, const std::string& keyPath, bool recursive,
                 const std::atomic<int>& stop, std::atomic<std::size_t>* listed,
                 std::vector<std::string>* unreadable, const ExclusionMatcher* exclusions) {
  if (RootKeyToName(root).empty()) return;
  TreeWalkFilter filter(exclusions, RootKeyValue(root));
  if (filter.Start(keyPath) != kNoRule) return;
  UniqueRegKey key;
  if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ | kRegistryView, key.Put()) != ERROR_SUCCESS) {
    if (unreadable) unreadable->push_back(keyPath);
    return;
  }
  std::string path = keyPath;
  KeyTreeWalk(snapshot, recursive, stop, listed, unreadable, filter).ListKey(key.Get(), path);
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

void WatchReg::Walk(Snapshot& snapshot, const std::atomic<int>& stop,
                    std::atomic<std::size_t>* listed, bool first) {
  std::vector<std::string> unreadable;
  EnumKeyTree(snapshot, walkRoot_, walkKey_, walkRecursive_, stop, listed, &unreadable,
              walkExclusions_);
  if (first) return;
  // Only the second listing matters: what it could not read may hide
  // what the installation added.
  for (std::string& path : unreadable) path = rootName_ + "\\" + path;
  CriticalSectionLock lock(unreadableLock_);
  unreadable_ = std::move(unreadable);
}

std::vector<std::string> WatchReg::UnreadableKeys() {
  CriticalSectionLock lock(unreadableLock_);
  return unreadable_;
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
