#include "WatchReg.h"

#include <exception>
#include <utility>
#include <vector>

#include "DailyLog.h"
#include "MbcsText.h"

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

// The registry allows 255 characters in a key name and 16,383 in a value
// name. The narrow functions hand names over in the system code page, where
// a character may take two bytes, so the buffers hold twice as many bytes:
// no valid name fails its listing.
constexpr DWORD kKeyNameBytes = 2 * 255 + 1;
constexpr DWORD kValueNameBytes = 2 * 16383 + 1;

constexpr char kDefaultValueName[] = "@";

class KeyTreeWalk {
 public:
  KeyTreeWalk(Snapshot& snapshot, bool recursive, const std::atomic<int>& stop,
              std::atomic<std::size_t>* listed)
      : snapshot_(snapshot),
        recursive_(recursive),
        stop_(stop),
        listed_(listed),
        keyName_(kKeyNameBytes),
        valueName_(kValueNameBytes) {}

  // path is the key's path text; it is extended for each subkey and given
  // back unchanged.
  void ListKey(HKEY key, std::string& path) {
    const Snapshot::PathId pathId = snapshot_.AddPath(path);
    if (!ListValues(key, pathId) || !recursive_ || stop_.load()) return;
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
      // Opened below the parent's handle rather than by its whole path from
      // the root: the same key, without the registry parsing the path again
      // and without a limit on the path's length.
      UniqueRegKey child;
      if (RegOpenKeyExA(key, keyName_.data(), 0, KEY_READ, child.Put()) == ERROR_SUCCESS) {
        const std::size_t parentLength = path.size();
        path += '\\';
        path.append(name.data(), name.size());
        ListKey(child.Get(), path);  // reuses keyName_: name is not used after this
        path.resize(parentLength);
      }
      if (stop_.load()) return;
    }
  }

  void CountEntry() {
    ++count_;
    if (listed_) listed_->store(count_, std::memory_order_relaxed);
  }

  Snapshot& snapshot_;
  const bool recursive_;
  const std::atomic<int>& stop_;
  std::atomic<std::size_t>* listed_;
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
                 const std::atomic<int>& stop, std::atomic<std::size_t>* listed) {
  if (RootKeyToName(root).empty()) return;
  UniqueRegKey key;
  if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return;
  std::string path = keyPath;
  KeyTreeWalk(snapshot, recursive, stop, listed).ListKey(key.Get(), path);
}

WatchReg::~WatchReg() { worker_.StopAndWait(); }

void WatchReg::SetSink(IWatchRegSink* sink) { Sink.store(sink); }

void WatchReg::SetWatchKey(HKEY root, const std::string& keyPath, int recursive) {
  Root = root;
  SubKey = keyPath;
  Recursive = recursive;
}

int WatchReg::StartFirstSnapshot() { return StartSnapshot(FirstSnapshot, &FirstSnapshotWorker); }

int WatchReg::StartSecondSnapshot() { return StartSnapshot(SecondSnapshot, &SecondSnapshotWorker); }

int WatchReg::StartSnapshot(RegistrySnapshot& target, WatcherThread::Procedure worker) {
  return worker_.Start(worker, this, [this, &target] {
    {
      CriticalSectionLock lock(ListLock);
      target.entries.Clear();
    }
    walk_ = WalkSettings{Root, SubKey, Recursive != 0};
    entriesListed_.store(0);
  });
}

int WatchReg::StartCompare() {
  return worker_.Start(&CompareWorker, this, [] {});
}

void WatchReg::Stop() { worker_.RequestStop(); }

unsigned __stdcall WatchReg::FirstSnapshotWorker(void* watcher) {
  auto* self = static_cast<WatchReg*>(watcher);
  self->RunSnapshot(self->FirstSnapshot, true);
  return 0;
}

unsigned __stdcall WatchReg::SecondSnapshotWorker(void* watcher) {
  auto* self = static_cast<WatchReg*>(watcher);
  self->RunSnapshot(self->SecondSnapshot, false);
  return 0;
}

unsigned __stdcall WatchReg::CompareWorker(void* watcher) {
  static_cast<WatchReg*>(watcher)->RunCompare();
  return 0;
}

void WatchReg::RunSnapshot(RegistrySnapshot& target, bool first) {
  RegistrySnapshot taken;
  taken.root = walk_.root;
  try {
    EnumKeyTree(taken.entries, walk_.root, walk_.subKey, walk_.recursive, worker_.StopFlag(),
                &entriesListed_);
    taken.entries.ShrinkToFit();
  } catch (const std::exception&) {
    // Out of memory: the snapshot keeps what was listed, like a walk cut short.
    QUILLAN_LOG(LogError, "WatchReg::EnumKeyTree, out of memory after %u entries",
                static_cast<unsigned>(taken.entries.Size()));
  }
  // A stopped worker keeps its record, so the next start waits for it.
  if (worker_.IsStopRequested()) return;
  {
    CriticalSectionLock lock(ListLock);
    target = std::move(taken);
  }
  worker_.ClearRecordedWorker();
  IWatchRegSink* sink = Sink.load();
  if (worker_.IsStopRequested() || sink == nullptr) return;
  if (first) {
    sink->OnFirstSnapshotDone(this);
  } else {
    sink->OnSecondSnapshotDone(this);
  }
}

void WatchReg::RunCompare() {
  RegistrySnapshot first;
  RegistrySnapshot second;
  {
    CriticalSectionLock lock(ListLock);
    first = std::move(FirstSnapshot);
    second = std::move(SecondSnapshot);
    FirstSnapshot.entries.Clear();
    SecondSnapshot.entries.Clear();
  }
  std::vector<std::size_t> added;
  try {
    if (first.root == second.root) {
      added = FindAddedEntries(first.entries, second.entries);
    } else {
      // Snapshots of different roots share no entry.
      added = FindAddedEntries(Snapshot(), second.entries);
    }
  } catch (const std::exception&) {
    QUILLAN_LOG(LogError, "WatchReg::Compare, out of memory; nothing is reported");
    added.clear();
  }
  first.entries.Clear();
  worker_.ClearRecordedWorker();

  IWatchRegSink* sink = Sink.load();
  if (worker_.IsStopRequested() || sink == nullptr) return;
  // Once reporting has begun every finding is reported: a stop only holds
  // back OnCompareDone.
  ReportAdded(sink, second, added);
  if (!worker_.IsStopRequested()) sink->OnCompareDone(this);
}

void WatchReg::ReportAdded(IWatchRegSink* sink, const RegistrySnapshot& second,
                           const std::vector<std::size_t>& added) {
  const std::string rootName = RootKeyToName(second.root);
  const HKEY root = second.root;
  std::string keyPath;
  std::string valueName;
  for (std::size_t entry : added) {
    const EntryKind kind = second.entries.Kind(entry);
    const std::string_view path = second.entries.Path(second.entries.PathOf(entry));
    const std::string_view name = second.entries.Name(entry);
    TraceEntry(kind, rootName, path, name);
    keyPath.assign(path.data(), path.size());
    if (kind == EntryKind::Key) {
      keyPath += '\\';
      keyPath.append(name.data(), name.size());
      mbcs::TrimBackslashes(keyPath);
      sink->OnNewKey(this, root, keyPath);
    } else {
      mbcs::TrimBackslashes(keyPath);
      valueName.assign(name.data(), name.size());
      sink->OnNewValue(this, root, keyPath, valueName);
    }
  }
}

SnapshotStats WatchReg::StatsOf(const RegistrySnapshot& snapshot) {
  CriticalSectionLock lock(ListLock);
  SnapshotStats stats;
  stats.Entries = snapshot.entries.Size();
  stats.Bytes = snapshot.entries.MemoryBytes();
  return stats;
}

SnapshotStats WatchReg::FirstSnapshotStats() { return StatsOf(FirstSnapshot); }

SnapshotStats WatchReg::SecondSnapshotStats() { return StatsOf(SecondSnapshot); }
