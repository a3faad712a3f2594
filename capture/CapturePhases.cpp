/*
 * Keeps one flag per watcher and phase plus one ended flag per phase, all under one mutex, so
 * exactly one caller learns that a phase finished.
 */
#include "CapturePhases.h"

void CapturePhases::Reset(int watcherCount) {
  std::lock_guard<std::mutex> hold(lock_);
  done_.assign(watcherCount > 0 ? static_cast<std::size_t>(watcherCount) : 0,
               std::array<bool, PhaseCount>{});
  for (bool& ended : ended_) ended = false;
}

bool CapturePhases::Complete(int watcher, Phase phase) {
  std::lock_guard<std::mutex> hold(lock_);
  if (watcher < 0 || static_cast<std::size_t>(watcher) >= done_.size()) return false;
  if (ended_[phase] || done_[watcher][phase]) return false;
  done_[watcher][phase] = true;
  // With three watchers, only the report that sets the third flag returns true and marks the phase
  // ended.
  for (const auto& flags : done_) {
    if (!flags[phase]) return false;
  }
  ended_[phase] = true;
  return true;
}

bool CapturePhases::EndWithError(Phase phase) {
  std::lock_guard<std::mutex> hold(lock_);
  if (ended_[phase]) return false;
  ended_[phase] = true;
  if (phase == Second) ended_[Compare] = true;
  return true;
}
