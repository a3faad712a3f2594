// Why a watcher's job ended without its result. The registry and the
// directory watcher report it the same way (OnJobFailed of their sinks),
// instead of the job's own end report.
#pragma once

#include <windows.h>

enum class WatchJob { FirstSnapshot, SecondSnapshot, Compare };

enum class WatchFailureCause {
  // The watched key or folder itself could not be listed (Error says why):
  // a snapshot of it would hold nothing, and everything the installation
  // puts there would look new, or nothing would.
  RootUnreadable,
  // The walk or the compare ran out of memory: a snapshot cut short would
  // make everything it did not list look new.
  OutOfMemory,
};

struct WatchFailure {
  WatchJob Job = WatchJob::FirstSnapshot;
  WatchFailureCause Cause = WatchFailureCause::RootUnreadable;
  DWORD Error = ERROR_SUCCESS;  // the system's code; ERROR_NOT_ENOUGH_MEMORY for OutOfMemory
};
