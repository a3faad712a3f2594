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
#include "Snapshot.h"
#include "UniqueHandle.h"
#include "WatcherThread.h"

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
// A key that cannot be opened keeps its key entry and is not listed; a
// listing call that fails with anything but ERROR_NO_MORE_ITEMS ends that
// key's listing at once. Either way the walk goes on with the next sibling.
// The walk ends early when stop becomes set. listed, when given, counts the
// entries as they are appended.
//
// Names come from the narrow functions, in the system code page. A name
// with characters that code page cannot show comes back with "?" in their
// place: such a key is listed under that text, and if the text does not
// open it, only its key entry is kept.
void EnumKeyTree(Snapshot& snapshot, HKEY root, const std::string& keyPath, bool recursive,
                 const std::atomic<int>& stop, std::atomic<std::size_t>* listed = nullptr);

struct SnapshotStats {
  std::size_t Entries = 0;
  std::size_t Bytes = 0;  // heap memory the stored snapshot holds
};

class WatchReg : public IWatchReg {
 public:
  WatchReg() = default;
  ~WatchReg() override;
  WatchReg(const WatchReg&) = delete;
  WatchReg& operator=(const WatchReg&) = delete;

  // None is allowed: with no sink nothing is reported.
  void SetSink(IWatchRegSink* sink) override;
  // Only while no worker runs.
  void SetWatchKey(HKEY root, const std::string& keyPath, int recursive) override;
  // 1 when the worker was started; 0 while another worker of this watcher
  // runs with no stop requested, or when no thread could be created.
  int StartFirstSnapshot() override;
  int StartSecondSnapshot() override;
  int StartCompare() override;
  // Returns at once. A stopped snapshot reports nothing and leaves its list
  // empty; a stopped compare that has begun reporting still reports every
  // finding but not OnCompareDone.
  void Stop() override;

  // Entries listed so far by the running or last snapshot; cheap and safe
  // from any thread (progress display).
  std::size_t EntriesListed() const { return entriesListed_.load(std::memory_order_relaxed); }
  SnapshotStats FirstSnapshotStats();
  SnapshotStats SecondSnapshotStats();

  // Stops and waits until every worker has ended; later starts fail.
  void StopAndWait() { worker_.StopAndWait(); }

 private:
  struct RegistrySnapshot {
    HKEY root = nullptr;
    Snapshot entries;
  };
  // What a snapshot worker lists, copied when it is started.
  struct WalkSettings {
    HKEY root = HKEY_CURRENT_USER;
    std::string subKey;
    bool recursive = false;
  };

  static unsigned __stdcall FirstSnapshotWorker(void* watcher);
  static unsigned __stdcall SecondSnapshotWorker(void* watcher);
  static unsigned __stdcall CompareWorker(void* watcher);
  int StartSnapshot(RegistrySnapshot& target, WatcherThread::Procedure worker);
  void RunSnapshot(RegistrySnapshot& target, bool first);
  void RunCompare();
  void ReportAdded(IWatchRegSink* sink, const RegistrySnapshot& second,
                   const std::vector<std::size_t>& added);
  SnapshotStats StatsOf(const RegistrySnapshot& snapshot);

  std::atomic<IWatchRegSink*> Sink{nullptr};
  int Recursive = 0;
  HKEY Root = HKEY_CURRENT_USER;
  std::string SubKey;
  WalkSettings walk_;
  RegistrySnapshot FirstSnapshot;
  RegistrySnapshot SecondSnapshot;
  CriticalSection ListLock;
  std::atomic<std::size_t> entriesListed_{0};
  // Thread, ThreadLock and StopRequested.
  WatcherThread worker_;
};
