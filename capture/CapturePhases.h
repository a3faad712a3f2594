// Which watcher has finished which phase of a capture. A phase completes
// exactly once: with the report that sets its last flag, or with a failure
// that ends it; any later report of that phase completes nothing. Reports
// may arrive on several worker threads at once.
#pragma once

#include <array>
#include <mutex>
#include <vector>

class CapturePhases {
 public:
  enum Phase { First = 0, Second = 1, Compare = 2, PhaseCount = 3 };
  static constexpr int kNotOurs = -1;

  explicit CapturePhases(int watcherCount = 0) { Reset(watcherCount); }

  // Clears every flag, for a new first scan by watcherCount watchers
  // (numbered from 0).
  void Reset(int watcherCount);
  // Sets the watcher's flag for the phase and tests the phase, as one step.
  // True for exactly one report per phase. A watcher that is not ours
  // (kNotOurs, or a number out of range) or a repeated report completes
  // nothing.
  bool Complete(int watcher, Phase phase);
  // Ends a phase that cannot complete (a worker could not start). True the
  // first time; a failed second scan also ends the compare.
  bool EndWithError(Phase phase);

 private:
  std::mutex lock_;
  std::vector<std::array<bool, PhaseCount>> done_;
  bool ended_[PhaseCount] = {};
};
