// The scan orchestrator: ties one capture together. It owns the two
// registry watchers, the system-folder watcher and the two content objects,
// routes every finding into the content objects and tells its owner when
// all three watchers have finished a phase.
#pragma once

#include <mutex>
#include <string>

#include "ContentRegFile.h"
#include "ContentWatchedDir.h"
#include "IWatchDir.h"
#include "IWatchReg.h"
#include "WatchDir.h"
#include "WatchReg.h"

// Implemented by the capture's owner (the dialog, the command-line
// program). Each call comes once per phase, on the worker thread whose
// report completed the phase.
class IWatchRegAndDirSink {
 public:
  virtual void OnFirstScanDone() = 0;
  virtual void OnSecondScanDone() = 0;
  virtual void OnCompareDone() = 0;  // the content file is saved by then
};

class WatchRegAndDir : public IWatchDirSink, public IWatchRegSink {
 public:
  WatchRegAndDir();
  ~WatchRegAndDir();
  WatchRegAndDir(const WatchRegAndDir&) = delete;
  WatchRegAndDir& operator=(const WatchRegAndDir&) = delete;

  // Configures the three watchers (HKEY_CURRENT_USER\Software,
  // HKEY_LOCAL_MACHINE\Software, the system folder) and starts their first
  // snapshots. Sink must be set first.
  void StartFirstScan();

  // IWatchRegSink
  void OnFirstSnapshotDone(IWatchReg* watcher) override;
  void OnSecondSnapshotDone(IWatchReg* watcher) override;
  void OnNewKey(IWatchReg* watcher, HKEY root, const std::string& keyPath) override;
  void OnNewValue(IWatchReg* watcher, HKEY root, const std::string& keyPath,
                  const std::string& valueName) override;
  void OnCompareDone(IWatchReg* watcher) override;
  // IWatchDirSink
  void OnFirstSnapshotDone(IWatchDir* watcher) override;
  void OnSecondSnapshotDone(IWatchDir* watcher) override;
  void OnNewFile(IWatchDir* watcher, const std::string& path) override;
  void OnCompareDone(IWatchDir* watcher) override;

  WatchReg UserReg;
  WatchReg MachineReg;
  WatchDir SystemDir;
  ContentWatchedDir WatchedDir;
  ContentRegFile RegFile;
  std::string InstallDir;
  IWatchRegAndDirSink* Sink = nullptr;

  // (The completion flags and their lock are private; see the .cpp.)
};
