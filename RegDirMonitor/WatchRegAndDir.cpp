/*
 * Sends each watcher's findings into the content objects and turns the three watchers' per-phase
 * reports into one owner call per phase. StartFirstScanOn clears the done_ flags, points both
 * registry watchers and the folder watcher at the roots with this object as sink, then starts
 * their first snapshots. Each completion report maps its watcher to a row with IndexOf and goes
 * through Finish, where CompletesPhase lets only the report that sets a phase's last flag go on.
 * The compare phase saves RegFile before the owner is told.
 */
#include "WatchRegAndDir.h"

#include "FileSystem.h"

CaptureRoots ProductionCaptureRoots() {
  CaptureRoots roots;
  roots.UserRoot = HKEY_CURRENT_USER;
  roots.UserKey = "Software";
  roots.MachineRoot = HKEY_LOCAL_MACHINE;
  roots.MachineKey = "Software";
  roots.SystemFolder = GetSystemFolder();
  return roots;
}

// Every stop is requested before any wait, so the three watchers wind down together rather than
// one after another.
WatchRegAndDir::~WatchRegAndDir() {
  UserReg.Stop();
  MachineReg.Stop();
  SystemDir.Stop();
  UserReg.StopAndWait();
  MachineReg.StopAndWait();
  SystemDir.StopAndWait();
}

void WatchRegAndDir::StartFirstScan() { StartFirstScanOn(ProductionCaptureRoots()); }

void WatchRegAndDir::StartFirstScanOnTestRoots(const CaptureRoots& roots) {
  StartFirstScanOn(roots);
}

void WatchRegAndDir::StartFirstScanOn(const CaptureRoots& roots) {
  {
    // Cleared before any worker starts, so no report of this scan can meet a flag left set by the
    // previous capture.
    CriticalSectionLock lock(doneLock_);
    for (auto& flags : done_) {
      for (int& flag : flags) flag = 0;
    }
  }
  UserReg.SetSink(this);
  UserReg.SetWatchKey(roots.UserRoot, roots.UserKey, 1);
  MachineReg.SetSink(this);
  MachineReg.SetWatchKey(roots.MachineRoot, roots.MachineKey, 1);
  SystemDir.SetSink(this);
  SystemDir.SetWatchDir(roots.SystemFolder);
  WatchedDir.SetSystemFolder(roots.SystemFolder);
  UserReg.StartFirstSnapshot();
  MachineReg.StartFirstSnapshot();
  SystemDir.StartFirstSnapshot();
}

// The returned index is the row of done_: 0, 1 and 2 follow the order of its comment.
int WatchRegAndDir::IndexOf(IWatchReg* watcher) const {
  if (watcher == &UserReg) return 0;
  if (watcher == &MachineReg) return 1;
  return NotOurs;
}

int WatchRegAndDir::IndexOf(IWatchDir* watcher) const {
  return watcher == &SystemDir ? 2 : NotOurs;
}

bool WatchRegAndDir::CompletesPhase(int watcher, Phase phase) {
  // A report from a watcher that is not ours, or a second report from one
  // that already finished the phase, completes nothing: each owner call and
  // the save run once per phase.
  if (watcher == NotOurs) return false;
  CriticalSectionLock lock(doneLock_);
  // Example: UserReg and SystemDir have set FirstPhase, so MachineReg's report sets done_[1][0],
  // the loop finds all three set and returns true. A repeat from MachineReg stops here.
  if (done_[watcher][phase]) return false;
  done_[watcher][phase] = 1;
  for (const auto& flags : done_) {
    if (!flags[phase]) return false;
  }
  return true;
}

void WatchRegAndDir::Finish(int watcher, Phase phase) {
  if (!CompletesPhase(watcher, phase)) return;
  // Called with no lock held: the owner starts the next jobs from here.
  IWatchRegAndDirSink* sink = Sink;
  switch (phase) {
    case FirstPhase:
      if (sink) sink->OnFirstScanDone();
      break;
    case SecondPhase:
      if (sink) sink->OnSecondScanDone();
      break;
    default:
      // Every add has returned: each watcher reports all its findings
      // before its own OnCompareDone.
      RegFile.Save();
      if (sink) sink->OnCompareDone();
      break;
  }
}

void WatchRegAndDir::OnFirstSnapshotDone(IWatchReg* watcher) { Finish(IndexOf(watcher), FirstPhase); }

void WatchRegAndDir::OnSecondSnapshotDone(IWatchReg* watcher) {
  Finish(IndexOf(watcher), SecondPhase);
}

void WatchRegAndDir::OnCompareDone(IWatchReg* watcher) { Finish(IndexOf(watcher), ComparePhase); }

void WatchRegAndDir::OnFirstSnapshotDone(IWatchDir* watcher) { Finish(IndexOf(watcher), FirstPhase); }

void WatchRegAndDir::OnSecondSnapshotDone(IWatchDir* watcher) {
  Finish(IndexOf(watcher), SecondPhase);
}

void WatchRegAndDir::OnCompareDone(IWatchDir* watcher) { Finish(IndexOf(watcher), ComparePhase); }

void WatchRegAndDir::OnNewKey(IWatchReg*, HKEY root, const std::string& keyPath) {
  RegFile.AddRegKey(root, keyPath);
}

void WatchRegAndDir::OnNewValue(IWatchReg*, HKEY root, const std::string& keyPath,
                                const std::string& valueName) {
  RegFile.AddRegValue(root, keyPath, valueName);
}

void WatchRegAndDir::OnNewFile(IWatchDir*, const std::string& path) { WatchedDir.AddFile(path); }
