// The scan orchestrator: ties one capture together. It owns the two
// registry watchers, the system-folder watcher and the two content objects,
// routes every finding into the content objects and tells its owner when
// all three watchers have finished a phase.
#pragma once

#include <windows.h>

#include <string>

#include "ContentRegFile.h"
#include "ContentWatchedDir.h"
#include "IWatchDir.h"
#include "IWatchReg.h"
#include "UniqueHandle.h"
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

// Where a capture looks: a recursive registry watch per root, and one
// folder.
struct CaptureRoots {
  HKEY UserRoot = HKEY_CURRENT_USER;
  std::string UserKey;
  HKEY MachineRoot = HKEY_LOCAL_MACHINE;
  std::string MachineKey;
  std::string SystemFolder;
};

// What every real capture watches, and nothing else:
// HKEY_CURRENT_USER\Software and HKEY_LOCAL_MACHINE\Software with all their
// subkeys, and the system folder as GetSystemDirectoryA reports it (empty,
// so nothing is listed there, if it does not fit the narrow functions).
CaptureRoots ProductionCaptureRoots();

class WatchRegAndDir : public IWatchDirSink, public IWatchRegSink {
 public:
  WatchRegAndDir() = default;
  // Stops the three watchers and waits for every worker before the content
  // objects go, so no report lands in a released object.
  ~WatchRegAndDir();
  WatchRegAndDir(const WatchRegAndDir&) = delete;
  WatchRegAndDir& operator=(const WatchRegAndDir&) = delete;

  // Clears the completion flags, configures the three watchers on
  // ProductionCaptureRoots() and starts their first snapshots. Sink must be
  // set first.
  void StartFirstScan();

  // Test hook: the same first scan on roots that a test owns (scratch keys,
  // a temporary folder standing in for the system folder). Never called by
  // the programs.
  void StartFirstScanOnTestRoots(const CaptureRoots& roots);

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

 private:
  enum Phase { FirstPhase = 0, SecondPhase = 1, ComparePhase = 2, PhaseCount = 3 };
  enum { WatcherCount = 3, NotOurs = -1 };

  void StartFirstScanOn(const CaptureRoots& roots);
  int IndexOf(IWatchReg* watcher) const;
  int IndexOf(IWatchDir* watcher) const;
  // Sets the watcher's flag for the phase and tests the phase, as one step.
  // True for exactly one report per phase: the one that sets its last flag.
  bool CompletesPhase(int watcher, Phase phase);
  void Finish(int watcher, Phase phase);

  // FirstDone, SecondDone and CompareDone of UserReg, MachineReg and
  // SystemDir, in that order.
  int done_[WatcherCount][PhaseCount] = {};
  CriticalSection doneLock_;
};
