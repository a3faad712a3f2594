// A directory watcher lists one folder tree before and after an
// installation and reports every file that was added.
#pragma once

#include <string>

#include "WatchFailure.h"

class IWatchDir;

class IWatchDirSink {
 public:
  virtual void OnFirstSnapshotDone(IWatchDir* watcher) = 0;
  virtual void OnSecondSnapshotDone(IWatchDir* watcher) = 0;
  virtual void OnNewFile(IWatchDir* watcher, const std::string& path) = 0;
  // A new folder that an exclusion rule kept the walks out of: what it
  // holds was not listed (only with SetExclusions).
  virtual void OnNewExcludedFolder(IWatchDir* watcher, const std::string& path) = 0;
  virtual void OnCompareDone(IWatchDir* watcher) = 0;
  // Instead of the job's own end report (OnFirstSnapshotDone,
  // OnSecondSnapshotDone, OnCompareDone) when the job could not be done.
  virtual void OnJobFailed(IWatchDir* watcher, const WatchFailure& failure) = 0;
};

class IWatchDir {
 public:
  virtual void SetSink(IWatchDirSink* sink) = 0;
  virtual void SetWatchDir(const std::string& directory) = 0;
  virtual int StartFirstSnapshot() = 0;
  virtual int StartSecondSnapshot() = 0;
  virtual int StartCompare() = 0;
  virtual void Stop() = 0;
  virtual ~IWatchDir() = default;
};
