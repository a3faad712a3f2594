// Driving the capture's watchers for the benchmark: a sink that times a
// watcher's job from its start to its report, and the interleaved rounds
// of a bare walk (the floor) and a watcher's first snapshot.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchmarkFigures.h"
#include "UniqueHandle.h"
#include "WatchDir.h"
#include "WatchReg.h"

// Counts findings and signals the end of each job.
class BenchSink : public IWatchRegSink, public IWatchDirSink {
 public:
  BenchSink();

  void OnFirstSnapshotDone(IWatchReg*) override { SetEvent(done_.Get()); }
  void OnSecondSnapshotDone(IWatchReg*) override { SetEvent(done_.Get()); }
  void OnNewKey(IWatchReg*, HKEY, const std::string&) override { ++findings; }
  void OnNewValue(IWatchReg*, HKEY, const std::string&, const std::string&) override { ++findings; }
  void OnCompareDone(IWatchReg*) override { SetEvent(done_.Get()); }
  void OnFirstSnapshotDone(IWatchDir*) override { SetEvent(done_.Get()); }
  void OnSecondSnapshotDone(IWatchDir*) override { SetEvent(done_.Get()); }
  void OnNewFile(IWatchDir*, const std::string&) override { ++findings; }
  void OnNewExcludedFolder(IWatchDir*, const std::string&) override { ++findings; }
  void OnCompareDone(IWatchDir*) override { SetEvent(done_.Get()); }
  void OnJobFailed(IWatchReg*, const WatchFailure& failure) override { Fail(failure); }
  void OnJobFailed(IWatchDir*, const WatchFailure& failure) override { Fail(failure); }

  // Runs start (a watcher's start operation) and times it to its report;
  // ends the program when the watcher refuses to start.
  double Time(const std::function<int()>& start);

  std::atomic<std::size_t> findings{0};

 private:
  // A figure taken from a failed job would mean nothing: ends the program.
  [[noreturn]] static void Fail(const WatchFailure& failure);

  UniqueKernelHandle done_;
};

// Interleaved rounds of a bare walk (the floor) and the engine's first
// snapshot of the same tree, so that drift under Wine hits both alike.
struct SnapshotRounds {
  std::vector<double> floors, snapshots, ratios;
  double bytesPerEntry = 0;
  std::size_t entries = 0;  // what the floor walk counted
};

// Rounds of a first snapshot, a change, and the second snapshot of the
// same watcher (which takes over what the times say is unchanged) and of
// one told to list everything again (SetFullRescan), each timed against the
// first; undo takes the change back, and the round then waits out the quiet
// time, so that the next first snapshot trusts the times undo left.
struct SecondScanRounds {
  std::vector<double> firsts, seconds, fulls, ratios, fullRatios;
  std::size_t skipped = 0;  // keys or folders the last second snapshot took over
};

template <typename Watcher>
SecondScanRounds MeasureSecondScanRounds(unsigned rounds, BenchSink& sink, Watcher& watcher,
                                         Watcher& fullWatcher, const std::function<void()>& change,
                                         const std::function<void()>& undo) {
  SecondScanRounds result;
  fullWatcher.SetFullRescan(true);
  for (unsigned round = 0; round < rounds; ++round) {
    const double first = sink.Time([&] { return watcher.StartFirstSnapshot(); });
    sink.Time([&] { return fullWatcher.StartFirstSnapshot(); });
    change();
    // Order swapped every round, so drift under Wine hits both alike.
    double second = 0, full = 0;
    if (round % 2 == 0) {
      second = sink.Time([&] { return watcher.StartSecondSnapshot(); });
      full = sink.Time([&] { return fullWatcher.StartSecondSnapshot(); });
    } else {
      full = sink.Time([&] { return fullWatcher.StartSecondSnapshot(); });
      second = sink.Time([&] { return watcher.StartSecondSnapshot(); });
    }
    result.skipped = watcher.SecondScanSkipped();
    if (watcher.SecondSnapshotStats().Entries != fullWatcher.SecondSnapshotStats().Entries) {
      std::fprintf(stderr, "the second snapshots differ: %u and %u entries\n",
                   static_cast<unsigned>(watcher.SecondSnapshotStats().Entries),
                   static_cast<unsigned>(fullWatcher.SecondSnapshotStats().Entries));
    }
    result.firsts.push_back(first);
    result.seconds.push_back(second);
    result.fulls.push_back(full);
    result.ratios.push_back(second / first);
    result.fullRatios.push_back(full / first);
    std::fprintf(stderr, "second scan round %u: first %.0f ms, second %.0f ms (%u skipped), full %.0f ms\n",
                 round + 1, first, second, static_cast<unsigned>(result.skipped), full);
    undo();
    Sleep(static_cast<DWORD>(kDefaultQuietTime / 10000) + 500);
  }
  return result;
}

// afterRound runs at the end of each round.
template <typename Watcher>
SnapshotRounds MeasureSnapshotRounds(unsigned rounds, BenchSink& sink, Watcher& watcher,
                                     const std::function<std::size_t()>& floorWalk,
                                     const std::function<void()>& afterRound) {
  SnapshotRounds result;
  for (unsigned round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    result.entries = floorWalk();
    const double floor = MillisecondsSince(start);
    const double snapshot = sink.Time([&] { return watcher.StartFirstSnapshot(); });
    const SnapshotStats stats = watcher.FirstSnapshotStats();
    result.bytesPerEntry = stats.Entries ? static_cast<double>(stats.Bytes) / stats.Entries : 0;
    result.floors.push_back(floor);
    result.snapshots.push_back(snapshot);
    result.ratios.push_back(snapshot / floor);
    afterRound();
    std::fprintf(stderr, "snapshot round %u: floor %.0f ms, snapshot %.0f ms\n", round + 1,
                 floor, snapshot);
  }
  return result;
}
