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
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

#include "DailyLog.h"
#include "ExclusionMatcher.h"
#include "Snapshot.h"
#include "UniqueHandle.h"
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
  // 1 when the worker was started; 0 while another worker of this watcher
  // runs with no stop requested, or when no thread could be created.
  int StartFirstSnapshot() override { return StartSnapshot(firstSnapshot_, &FirstSnapshotWorker); }
  int StartSecondSnapshot() override { return StartSnapshot(secondSnapshot_, &SecondSnapshotWorker); }
  int StartCompare() override { return worker_.Start(&CompareWorker, this, [] {}); }
  // Returns at once.
  void Stop() override { worker_.RequestStop(); }
  // Stops and waits until every worker has ended; later starts fail.
  void StopAndWait() { worker_.StopAndWait(); }

  // Entries listed so far by the running or last snapshot; cheap and safe
  // from any thread (progress display).
  std::size_t EntriesListed() const { return entriesListed_.load(std::memory_order_relaxed); }
  SnapshotStats FirstSnapshotStats() { return StatsOf(firstSnapshot_); }
  SnapshotStats SecondSnapshotStats() { return StatsOf(secondSnapshot_); }

  // Test seam: how worker threads are created.
  void SetThreadStarter(WatcherThread::Starter starter) { worker_.SetStarter(std::move(starter)); }

 protected:
  SnapshotWatcher() = default;
  // Derived destructors call StopAndWait first: a worker may still be in
  // one of their overrides.
  ~SnapshotWatcher() override { worker_.StopAndWait(); }

  const ExclusionMatcher* Exclusions() const { return exclusions_; }

  // Copies the settings the walk will use; runs while no worker runs.
  virtual void PrepareWalk(bool first) = 0;
  // Lists the tree into snapshot. May throw std::bad_alloc; stop ends it early.
  virtual void Walk(Snapshot& snapshot, const std::atomic<int>& stop,
                    std::atomic<std::size_t>* listed, bool first) = 0;
  // One entry that the second snapshot holds and the first does not.
  virtual void ReportAdded(Sink* sink, const Snapshot& second, std::size_t entry) = 0;

 private:
  static unsigned __stdcall FirstSnapshotWorker(void* watcher) {
    auto* self = static_cast<SnapshotWatcher*>(watcher);
    self->RunSnapshot(self->firstSnapshot_, true);
    return 0;
  }
  static unsigned __stdcall SecondSnapshotWorker(void* watcher) {
    auto* self = static_cast<SnapshotWatcher*>(watcher);
    self->RunSnapshot(self->secondSnapshot_, false);
    return 0;
  }
  static unsigned __stdcall CompareWorker(void* watcher) {
    static_cast<SnapshotWatcher*>(watcher)->RunCompare();
    return 0;
  }

  int StartSnapshot(Snapshot& target, WatcherThread::Procedure procedure) {
    const bool first = &target == &firstSnapshot_;
    return worker_.Start(procedure, this, [this, &target, first] {
      {
        CriticalSectionLock lock(listLock_);
        target.Clear();
      }
      PrepareWalk(first);
      entriesListed_.store(0);
    });
  }

  void RunSnapshot(Snapshot& target, bool first) {
    Snapshot taken;
    try {
      Walk(taken, worker_.StopFlag(), &entriesListed_, first);
      taken.ShrinkToFit();
    } catch (const std::exception&) {
      // Out of memory: the snapshot keeps what was listed, like a walk cut short.
      QUILLAN_LOG(LogError, "SnapshotWatcher::Walk, out of memory after %u entries",
                  static_cast<unsigned>(taken.Size()));
    }
    // A stopped worker keeps its record, so the next start waits for it.
    if (worker_.IsStopRequested()) return;
    // The list is stored before the record is cleared, so a start issued
    // once the record is gone always sees it.
    {
      CriticalSectionLock lock(listLock_);
      target = std::move(taken);
    }
    worker_.ClearRecordedWorker();
    Sink* sink = sink_.load();
    if (worker_.IsStopRequested() || sink == nullptr) return;
    if (first) {
      sink->OnFirstSnapshotDone(this);
    } else {
      sink->OnSecondSnapshotDone(this);
    }
  }

  void RunCompare() {
    Snapshot first;
    Snapshot second;
    {
      CriticalSectionLock lock(listLock_);
      first = std::move(firstSnapshot_);
      second = std::move(secondSnapshot_);
      firstSnapshot_.Clear();
      secondSnapshot_.Clear();
    }
    std::vector<std::size_t> added;
    try {
      added = FindAddedEntries(first, second);
    } catch (const std::exception&) {
      QUILLAN_LOG(LogError, "SnapshotWatcher::Compare, out of memory; nothing is reported");
      added.clear();
    }
    first.Clear();
    worker_.ClearRecordedWorker();

    for (std::size_t entry : added) {
      Sink* sink = sink_.load();
      if (worker_.IsStopRequested() || sink == nullptr) return;
      ReportAdded(sink, second, entry);
    }
    Sink* sink = sink_.load();
    if (worker_.IsStopRequested() || sink == nullptr) return;
    sink->OnCompareDone(this);
  }

  SnapshotStats StatsOf(const Snapshot& snapshot) {
    CriticalSectionLock lock(listLock_);
    SnapshotStats stats;
    stats.Entries = snapshot.Size();
    stats.Bytes = snapshot.MemoryBytes();
    return stats;
  }

  std::atomic<Sink*> sink_{nullptr};
  const ExclusionMatcher* exclusions_ = nullptr;
  Snapshot firstSnapshot_;
  Snapshot secondSnapshot_;
  CriticalSection listLock_;  // guards both snapshots
  std::atomic<std::size_t> entriesListed_{0};
  WatcherThread worker_;  // Thread, ThreadLock and StopRequested
};
