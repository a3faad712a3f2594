// A registry watcher lists one key tree before and after an installation
// and reports what was added.
#pragma once

#include <windows.h>

#include <string>

#include "WatchFailure.h"

class IWatchReg;

class IWatchRegSink {
 public:
  virtual void OnFirstSnapshotDone(IWatchReg* watcher) = 0;
  virtual void OnSecondSnapshotDone(IWatchReg* watcher) = 0;
  virtual void OnNewKey(IWatchReg* watcher, HKEY root, const std::string& keyPath) = 0;
  virtual void OnNewValue(IWatchReg* watcher, HKEY root, const std::string& keyPath,
                          const std::string& valueName) = 0;
  virtual void OnCompareDone(IWatchReg* watcher) = 0;
  // Instead of the job's own end report (OnFirstSnapshotDone,
  // OnSecondSnapshotDone, OnCompareDone) when the job could not be done.
  virtual void OnJobFailed(IWatchReg* watcher, const WatchFailure& failure) = 0;
};

class IWatchReg {
 public:
  virtual void SetSink(IWatchRegSink* sink) = 0;
  virtual void SetWatchKey(HKEY root, const std::string& keyPath, int recursive) = 0;
  virtual int StartFirstSnapshot() = 0;
  virtual int StartSecondSnapshot() = 0;
  virtual int StartCompare() = 0;
  virtual void Stop() = 0;
  virtual ~IWatchReg() = default;
};
