#include "CapturePhases.h"

void CapturePhases::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& flags : done_) {
    for (bool& flag : flags) flag = false;
  }
  for (bool& ended : ended_) ended = false;
}

bool CapturePhases::Complete(int watcher, Phase phase) {
  if (watcher < 0 || watcher >= kWatcherCount) return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (ended_[phase] || done_[watcher][phase]) return false;
  done_[watcher][phase] = true;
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
