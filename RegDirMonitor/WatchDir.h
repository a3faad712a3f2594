// The directory watcher: lists every file below one folder before and
// after an installation, on a worker thread per job, and reports every file
// that the second listing holds and the first does not.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "IWatchDir.h"
#include "Snapshot.h"
#include "UniqueHandle.h"
#include "WatchReg.h"  // SnapshotStats
#include "WatcherThread.h"

// Appends to snapshot every file below directory, depth first in the order
// the file system returns the entries: a folder's whole content at the
// place where the folder was found. The directory is taken with white space
// off both ends and every trailing backslash off; a file's full path is its
// folder's path, a backslash and its name. Hidden and system entries are
// included; a folder that cannot be read contributes nothing. The walk ends
// early when stop becomes set.
//
// Paths go through the narrow functions, which take at most 259
// characters: a folder whose search pattern ("\*.*" added) would be longer
// is left out, with everything below it. A name with characters the system
// code page cannot show comes back with "?" in their place; such a folder
// cannot be opened again and contributes nothing, and such a file is listed
// under that text (copying it later fails).
//
// Links to folders are entered, except a link that leads back to a folder
// the walk is already inside, which would never end.
void EnumDirTree(Snapshot& snapshot, const std::string& directory, const std::atomic<int>& stop,
                 std::atomic<std::size_t>* listed = nullptr);

class WatchDir : public IWatchDir {
 public:
  WatchDir() = default;
  ~WatchDir() override;
  WatchDir(const WatchDir&) = delete;
  WatchDir& operator=(const WatchDir&) = delete;

  // None keeps the sink set before.
  void SetSink(IWatchDirSink* sink) override;
  // Only while no worker runs.
  void SetWatchDir(const std::string& directory) override;
  // 1 when the worker was started; 0 while another worker of this watcher
  // runs with no stop requested, or when no thread could be created.
  int StartFirstSnapshot() override;
  int StartSecondSnapshot() override;
  int StartCompare() override;
  // Returns at once. A stopped snapshot reports nothing and leaves its list
  // empty; a stopped compare ends its reports after the current file and
  // does not call OnCompareDone.
  void Stop() override;

  // Files listed so far by the running or last snapshot; cheap and safe
  // from any thread (progress display).
  std::size_t EntriesListed() const { return entriesListed_.load(std::memory_order_relaxed); }
  SnapshotStats FirstSnapshotStats();
  SnapshotStats SecondSnapshotStats();

  // Stops and waits until every worker has ended; later starts fail.
  void StopAndWait() { worker_.StopAndWait(); }

 private:
  static unsigned __stdcall FirstSnapshotWorker(void* watcher);
  static unsigned __stdcall SecondSnapshotWorker(void* watcher);
  static unsigned __stdcall CompareWorker(void* watcher);
  int StartSnapshot(Snapshot& target, WatcherThread::Procedure worker);
  void RunSnapshot(Snapshot& target, bool first);
  void RunCompare();
  SnapshotStats StatsOf(const Snapshot& snapshot);

  std::string Dir;
  std::string walkDir_;  // Dir as it was when the running snapshot started
  Snapshot FirstSnapshot;
  Snapshot SecondSnapshot;
  CriticalSection ListLock;
  std::atomic<IWatchDirSink*> Sink{nullptr};
  std::atomic<std::size_t> entriesListed_{0};
  // Thread, ThreadLock and StopRequested.
  WatcherThread worker_;
};
