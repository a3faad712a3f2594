// What the registry and the directory watcher share, written once so the
// two cannot drift: one worker at a time (WatcherThread), the first and the
// second snapshot under one lock, the stop flag, the sink, and the three
// jobs built on them. A watcher only says how its tree is listed and how
// one added entry is reported.
//
// Semantics, the same for both watchers:
// - SetSink(nullptr) removes the sink: nothing is reported after it.
// - A stopped snapshot reports nothing and leaves its list empty.
// - A stopped compare ends its reports after the current entry and does
//   not report OnCompareDone.
// - A snapshot whose watched key or folder could not be listed, or whose
//   walk ran out of memory, reports OnJobFailed and leaves its list empty;
//   a compare after it reports no entry, only OnJobFailed. A snapshot never
//   keeps what a walk cut short had listed: everything it missed would be
//   reported as added.
// - Keys or folders below the watched one that a walk could not list are
//   kept per snapshot (UnreadablePaths). Nothing the second snapshot holds
//   in one that the first could not list is reported as added.
// - The first snapshot keeps each key's or folder's last-write time beside
//   its list (ScannedTree), and the second takes over from it what those
//   times say is unchanged, unless SetFullRescan asked for a full walk:
//   either way the second list is the same.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "DailyLog.h"
#include "ExclusionMatcher.h"
#include "ScannedTree.h"
#include "Snapshot.h"
#include "UniqueHandle.h"
#include "WatchFailure.h"
#include "WatcherThread.h"

struct SnapshotStats {
  std::size_t Entries = 0;
  std::size_t Bytes = 0;  // heap memory the stored snapshot holds
};

// Sink: IWatchRegSink or IWatchDirSink. Interface: IWatchReg or IWatchDir,
// the watcher's own interface, which its reports carry.
template <typename Sink, typename Interface>
class SnapshotWatcher : public Interface {
 public:
  SnapshotWatcher(const SnapshotWatcher&) = delete;
  SnapshotWatcher& operator=(const SnapshotWatcher&) = delete;

  void SetSink(Sink* sink) override { sink_.store(sink); }
  // The rules whose keys or folders the snapshots do not list (nullptr:
  // none). Only while no worker runs; the matcher must outlive every
  // worker started after this call.
  void SetExclusions(const ExclusionMatcher* exclusions) { exclusions_ = exclusions; }
  // True: the second snapshot lists everything again, whatever the times
  // say, and the first keeps no times. Only while no worker runs.
  void SetFullRescan(bool full) { fullRescan_ = full; }
  // Test seam: how long before a walk a key or folder must have been last
  // written for its time to be trusted (RescanWalk). Only while no worker
  // runs.
  void SetQuietTime(std::uint64_t quietTime) { quietTime_ = quietTime; }
  // 1 when the worker was started; 0 while another worker of this watcher
  // runs with no stop requested, or when no thread could be created.
  int StartFirstSnapshot() override { return StartSnapshot(true, &FirstSnapshotWorker); }
  int StartSecondSnapshot() override { return StartSnapshot(false, &SecondSnapshotWorker); }
  int StartCompare() override { return worker_.Start(&CompareWorker, this, [] {}); }
  // Returns at once.
  void Stop() override { worker_.RequestStop(); }
  // Stops and waits until every worker has ended; later starts fail.
  void StopAndWait() { worker_.StopAndWait(); }

  // Entries listed so far by the running or last snapshot; cheap and safe
  // from any thread (progress display).
  std::size_t EntriesListed() const { return entriesListed_.load(std::memory_order_relaxed); }
  SnapshotStats FirstSnapshotStats() { return StatsOf(first_); }
  SnapshotStats SecondSnapshotStats() { return StatsOf(second_); }
  // Keys or folders whose listing the last second snapshot took over from
  // the first, unlisted.
  std::size_t SecondScanSkipped() {
    CriticalSectionLock lock(listLock_);
    return second_.Skipped;
  }

  // Test seam: how worker threads are created.
  void SetThreadStarter(WatcherThread::Starter starter) { worker_.SetStarter(std::move(starter)); }

 protected:
  SnapshotWatcher() = default;
  // Derived destructors call StopAndWait first: a worker may still be in
  // one of their overrides.
  ~SnapshotWatcher() override { worker_.StopAndWait(); }

  const ExclusionMatcher* Exclusions() const { return exclusions_; }

  // The keys or folders (as the snapshots' paths name them) that the last
  // first snapshot or the last second snapshot could not list: the first's
  // in their order, then those only the second met.
  std::vector<std::string> UnreadablePaths() {
    CriticalSectionLock lock(listLock_);
    std::vector<std::string> paths = first_.Unreadable;
    const std::unordered_set<std::string> seen(paths.begin(), paths.end());
    for (const std::string& path : second_.Unreadable) {
      if (seen.count(path) == 0) paths.push_back(path);
    }
    return paths;
  }

  // Copies the settings the walk will use; runs while no worker runs.
  virtual void PrepareWalk(bool first) = 0;
  // Lists the tree into snapshot, and into unreadable the keys or folders
  // below the watched one that could not be listed (a missing one, one that
  // vanished during the walk and one a rule covers are none of them).
  // Returns ERROR_SUCCESS, also for a watched key or folder that does not
  // exist, or the error that kept the watched one itself from being listed.
  // May throw std::bad_alloc; stop ends it early.
  // rescan: what the walk records and may take over (EnumKeyTree,
  // EnumDirTree), or null for a walk that lists everything.
  virtual DWORD Walk(Snapshot& snapshot, std::vector<std::string>& unreadable,
                     const std::atomic<int>& stop, std::atomic<std::size_t>* listed,
                     bool first, RescanWalk* rescan) = 0;
  // One entry that the second snapshot holds and the first does not.
  virtual void ReportAdded(Sink* sink, const Snapshot& second, std::size_t entry) = 0;

 private:
  static unsigned __stdcall FirstSnapshotWorker(void* watcher) {
    static_cast<SnapshotWatcher*>(watcher)->RunSnapshot(true);
    return 0;
  }
  static unsigned __stdcall SecondSnapshotWorker(void* watcher) {
    static_cast<SnapshotWatcher*>(watcher)->RunSnapshot(false);
    return 0;
  }
  static unsigned __stdcall CompareWorker(void* watcher) {
    static_cast<SnapshotWatcher*>(watcher)->RunCompare();
    return 0;
  }

  // One snapshot's list and what its walk left: both under listLock_.
  struct TakenSnapshot {
    Snapshot List;
    ScannedTree Tree;         // the first snapshot's keys or folders, with their times
    std::size_t Skipped = 0;  // the second's keys or folders taken over
    std::vector<std::string> Unreadable;
    std::optional<WatchFailure> Failure;
  };

  TakenSnapshot& Taken(bool first) { return first ? first_ : second_; }

  int StartSnapshot(bool first, WatcherThread::Procedure procedure) {
    return worker_.Start(procedure, this, [this, first] {
      {
        CriticalSectionLock lock(listLock_);
        Taken(first) = TakenSnapshot();
      }
      PrepareWalk(first);
      entriesListed_.store(0);
    });
  }

  void RunSnapshot(bool first) {
    TakenSnapshot taken;
    const WatchJob job = first ? WatchJob::FirstSnapshot : WatchJob::SecondSnapshot;
    RescanWalk rescan;
    rescan.QuietTime = quietTime_;
    if (first) {
      rescan.Record = &taken.Tree;
    } else if (!first_.Failure) {
      // Read without the lock: only a worker changes first_ once it is
      // taken, and this worker is the only one running.
      rescan.Basis.List = &first_.List;
      rescan.Basis.Tree = &first_.Tree;
    }
    try {
      const DWORD rootError = Walk(taken.List, taken.Unreadable, worker_.StopFlag(),
                                   &entriesListed_, first, fullRescan_ ? nullptr : &rescan);
      if (rootError != ERROR_SUCCESS) {
        taken.Failure = WatchFailure{job, WatchFailureCause::RootUnreadable, rootError};
      } else {
        taken.List.ShrinkToFit();
        taken.Tree.ShrinkToFit();
        taken.Skipped = rescan.Skipped;
      }
    } catch (const std::exception&) {
      QUILLAN_LOG(LogError, "SnapshotWatcher::Walk, out of memory after %u entries",
                  static_cast<unsigned>(taken.List.Size()));
      taken.Failure = WatchFailure{job, WatchFailureCause::OutOfMemory, ERROR_NOT_ENOUGH_MEMORY};
    }
    if (taken.Failure) {
      // Nothing of a failed walk is kept: what it missed would look new.
      taken.List.Clear();
      taken.Tree.Clear();
      taken.Unreadable = std::vector<std::string>();
    }
    // A stopped worker keeps its record, so the next start waits for it.
    if (worker_.IsStopRequested()) return;
    // The list is stored before the record is cleared, so a start issued
    // once the record is gone always sees it.
    const std::optional<WatchFailure> failure = taken.Failure;
    {
      CriticalSectionLock lock(listLock_);
      Taken(first) = std::move(taken);
    }
    worker_.ClearRecordedWorker();
    Sink* sink = sink_.load();
    if (worker_.IsStopRequested() || sink == nullptr) return;
    if (failure) {
      sink->OnJobFailed(this, *failure);
    } else if (first) {
      sink->OnFirstSnapshotDone(this);
    } else {
      sink->OnSecondSnapshotDone(this);
    }
  }

  void RunCompare() {
    Snapshot first;
    Snapshot second;
    std::optional<WatchFailure> failure;
    {
      CriticalSectionLock lock(listLock_);
      first = std::move(first_.List);
      second = std::move(second_.List);
      first_.List.Clear();
      first_.Tree.Clear();
      second_.List.Clear();
      failure = first_.Failure ? first_.Failure : second_.Failure;
    }
    std::vector<std::size_t> added;
    if (failure) {
      failure->Job = WatchJob::Compare;
    } else {
      try {
        std::vector<std::string> unlistedInFirst;
        {
          // Copied: the owner asks for the unreadable keys or folders after the compare.
          CriticalSectionLock lock(listLock_);
          unlistedInFirst = first_.Unreadable;
        }
        added = FindAddedEntries(first, second, unlistedInFirst);
      } catch (const std::exception&) {
        QUILLAN_LOG(LogError, "SnapshotWatcher::Compare, out of memory; nothing is reported");
        added = std::vector<std::size_t>();
        failure = WatchFailure{WatchJob::Compare, WatchFailureCause::OutOfMemory,
                               ERROR_NOT_ENOUGH_MEMORY};
      }
    }
    first.Clear();
    worker_.ClearRecordedWorker();

    if (failure) {
      Sink* sink = sink_.load();
      if (!worker_.IsStopRequested() && sink != nullptr) sink->OnJobFailed(this, *failure);
      return;
    }
    for (std::size_t entry : added) {
      Sink* sink = sink_.load();
      if (worker_.IsStopRequested() || sink == nullptr) return;
      ReportAdded(sink, second, entry);
    }
    Sink* sink = sink_.load();
    if (worker_.IsStopRequested() || sink == nullptr) return;
    sink->OnCompareDone(this);
  }

  SnapshotStats StatsOf(const TakenSnapshot& taken) {
    CriticalSectionLock lock(listLock_);
    SnapshotStats stats;
    stats.Entries = taken.List.Size();
    stats.Bytes = taken.List.MemoryBytes() + taken.Tree.MemoryBytes();
    return stats;
  }

  std::atomic<Sink*> sink_{nullptr};
  const ExclusionMatcher* exclusions_ = nullptr;
  bool fullRescan_ = false;
  std::uint64_t quietTime_ = kDefaultQuietTime;
  TakenSnapshot first_;
  TakenSnapshot second_;
  CriticalSection listLock_;  // guards first_ and second_
  std::atomic<std::size_t> entriesListed_{0};
  WatcherThread worker_;  // Thread, ThreadLock and StopRequested
};
