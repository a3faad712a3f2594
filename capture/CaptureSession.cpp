#include "CaptureSession.h"

#include <mutex>
#include <new>
#include <utility>

#include "ContentFileStore.h"
#include "FileSystem.h"
#include "IWatchDir.h"
#include "IWatchReg.h"
#include "SystemFileCapture.h"
#include "UniqueHandle.h"
#include "ValueCapture.h"
#include "WatchDir.h"
#include "WatchReg.h"

namespace {

const char kThreadStartFailed[] = "无法启动扫描线程";

std::string ValuePath(HKEY root, const std::string& keyPath, const std::string& valueName) {
  return RootKeyToName(root) + "\\" + keyPath + "\\" + valueName;
}

}  // namespace

CaptureRoots ProductionCaptureRoots() {
  CaptureRoots roots;
  roots.UserRoot = HKEY_CURRENT_USER;
  roots.UserKey = "Software";
  roots.MachineRoot = HKEY_LOCAL_MACHINE;
  roots.MachineKey = "Software";
  roots.SystemFolder = GetSystemFolder();
  return roots;
}

// The scan orchestrator: routes every finding of the three watchers into
// the content objects and completes a phase when all three have finished it.
class CaptureSession::Engine : public IWatchRegSink, public IWatchDirSink {
 public:
  Engine(ICaptureSessionSink& sink, CaptureSettings settings)
      : sink_(sink), settings_(std::move(settings)) {
    if (settings_.ThreadStarter) {
      UserReg.SetThreadStarter(settings_.ThreadStarter);
      MachineReg.SetThreadStarter(settings_.ThreadStarter);
      SystemDir.SetThreadStarter(settings_.ThreadStarter);
    }
  }

  ~Engine() { StopAndWait(); }

  void StopAndWait() {
    // Every stop first, so the three wind down together.
    UserReg.Stop();
    MachineReg.Stop();
    SystemDir.Stop();
    UserReg.StopAndWait();
    MachineReg.StopAndWait();
    SystemDir.StopAndWait();
  }

  void StartFirstScan() {
    ResetPhases();
    const CaptureRoots& roots = settings_.Roots;
    UserReg.SetSink(this);
    UserReg.SetWatchKey(roots.UserRoot, roots.UserKey, 1);
    MachineReg.SetSink(this);
    MachineReg.SetWatchKey(roots.MachineRoot, roots.MachineKey, 1);
    SystemDir.SetSink(this);
    SystemDir.SetWatchDir(roots.SystemFolder);
    WatchedDir.SetSystemFolder(roots.SystemFolder);
    if (!StartAll(&IWatchReg::StartFirstSnapshot, &IWatchDir::StartFirstSnapshot)) {
      if (EndPhaseWithError(FirstPhase)) sink_.OnFirstScanDone(kThreadStartFailed);
    }
  }

  void FinishCapture(const std::string& installDir) {
    {
      std::lock_guard<std::mutex> hold(resultLock_);
      result_ = CaptureResult();
      result_.ContentFile = ContentFilePath(installDir);
    }
    RegFile.SetDirectory(installDir);
    WatchedDir.SetDirectory(installDir);
    if (!StartAll(&IWatchReg::StartSecondSnapshot, &IWatchDir::StartSecondSnapshot)) {
      FailCapture(SecondPhase, kThreadStartFailed);
    }
  }

  CaptureProgress Progress() const {
    CaptureProgress progress;
    progress.UserEntries = UserReg.EntriesListed();
    progress.MachineEntries = MachineReg.EntriesListed();
    progress.SystemFiles = SystemDir.EntriesListed();
    return progress;
  }

  // IWatchRegSink
  void OnFirstSnapshotDone(IWatchReg* watcher) override { Finish(IndexOf(watcher), FirstPhase); }
  void OnSecondSnapshotDone(IWatchReg* watcher) override { Finish(IndexOf(watcher), SecondPhase); }
  void OnCompareDone(IWatchReg* watcher) override { Finish(IndexOf(watcher), ComparePhase); }
  void OnNewKey(IWatchReg*, HKEY root, const std::string& keyPath) override {
    std::unique_ptr<ContentReg> record = RegFile.MakeRecord();
    if (record) {
      record->Kind = ContentKindKey;
      record->RootKey = RootKeyValue(root);
      record->SubKey = keyPath;
    }
    if (!RegFile.AddRecord(std::move(record))) NoteRefused(RootKeyToName(root) + "\\" + keyPath);
  }
  void OnNewValue(IWatchReg*, HKEY root, const std::string& keyPath,
                  const std::string& valueName) override {
    std::unique_ptr<ContentReg> record = RegFile.MakeRecord();
    if (!record || !NewRegValue(*record, root, keyPath, valueName) ||
        !RegFile.AddRecord(std::move(record))) {
      NoteRefused(ValuePath(root, keyPath, valueName));
    }
  }
  // IWatchDirSink
  void OnFirstSnapshotDone(IWatchDir* watcher) override { Finish(IndexOf(watcher), FirstPhase); }
  void OnSecondSnapshotDone(IWatchDir* watcher) override { Finish(IndexOf(watcher), SecondPhase); }
  void OnCompareDone(IWatchDir* watcher) override { Finish(IndexOf(watcher), ComparePhase); }
  void OnNewFile(IWatchDir*, const std::string& path) override {
    const bool copied = WatchedDir.AddFile(path);
    std::lock_guard<std::mutex> hold(resultLock_);
    try {
      if (copied) {
        ++result_.Files;
      } else {
        result_.UncopiedFiles.push_back(path);
      }
    } catch (const std::bad_alloc&) {
    }
  }

  WatchReg UserReg;
  WatchReg MachineReg;
  WatchDir SystemDir;
  ContentWatchedDir WatchedDir;
  ContentRegFile RegFile;

 private:
  enum Phase { FirstPhase = 0, SecondPhase = 1, ComparePhase = 2, PhaseCount = 3 };
  enum { WatcherCount = 3, NotOurs = -1 };
  using RegStart = int (IWatchReg::*)();
  using DirStart = int (IWatchDir::*)();

  // Starts one job on all three watchers; on a failed start the ones that
  // did start are stopped, so none reports into a phase that cannot end.
  bool StartAll(RegStart regStart, DirStart dirStart) {
    if ((UserReg.*regStart)() && (MachineReg.*regStart)() && (SystemDir.*dirStart)()) return true;
    UserReg.Stop();
    MachineReg.Stop();
    SystemDir.Stop();
    return false;
  }

  void ResetPhases() {
    CriticalSectionLock lock(doneLock_);
    for (auto& flags : done_) {
      for (int& flag : flags) flag = 0;
    }
    for (bool& ended : ended_) ended = false;
  }

  int IndexOf(IWatchReg* watcher) const {
    if (watcher == &UserReg) return 0;
    if (watcher == &MachineReg) return 1;
    return NotOurs;
  }
  int IndexOf(IWatchDir* watcher) const { return watcher == &SystemDir ? 2 : NotOurs; }

  // Sets the watcher's flag for the phase and tests the phase, as one step.
  // True for exactly one report per phase: the one that sets its last flag.
  bool CompletesPhase(int watcher, Phase phase) {
    // A report from a watcher that is not ours, or a second report from one
    // that already finished the phase, completes nothing.
    if (watcher == NotOurs) return false;
    CriticalSectionLock lock(doneLock_);
    if (ended_[phase] || done_[watcher][phase]) return false;
    done_[watcher][phase] = 1;
    for (const auto& flags : done_) {
      if (!flags[phase]) return false;
    }
    ended_[phase] = true;
    return true;
  }

  // A phase that failed ends once; later reports complete nothing.
  bool EndPhaseWithError(Phase phase) {
    CriticalSectionLock lock(doneLock_);
    if (ended_[phase]) return false;
    ended_[phase] = true;
    // The compare never comes after a failed second scan.
    if (phase == SecondPhase) ended_[ComparePhase] = true;
    return true;
  }

  void FailCapture(Phase phase, const std::string& error) {
    if (!EndPhaseWithError(phase)) return;
    CaptureResult result;
    {
      std::lock_guard<std::mutex> hold(resultLock_);
      result_.Error = error;
      result = result_;
    }
    sink_.OnCaptureDone(result);
  }

  // Called with no lock held: the owner may start the next job from here.
  void Finish(int watcher, Phase phase) {
    if (!CompletesPhase(watcher, phase)) return;
    switch (phase) {
      case FirstPhase:
        sink_.OnFirstScanDone(std::string());
        break;
      case SecondPhase:
        if (!StartAll(&IWatchReg::StartCompare, &IWatchDir::StartCompare)) {
          FailCapture(ComparePhase, kThreadStartFailed);
        }
        break;
      default:
        // Every add has returned: each watcher reports all its findings
        // before its own OnCompareDone.
        sink_.OnCaptureDone(Save());
        break;
    }
  }

  CaptureResult Save() {
    std::lock_guard<std::mutex> hold(resultLock_);
    CaptureResult& result = result_;
    for (const auto& record : RegFile.Records()) {
      if (record->Kind == ContentKindKey) ++result.Keys;
      if (record->Kind == ContentKindValue) ++result.Values;
    }
    for (WatchReg* watcher : {&UserReg, &MachineReg}) {
      for (std::string& key : watcher->UnreadableKeys()) result.UnreadableKeys.push_back(key);
    }
    result.SaveError = settings_.SaveContent ? settings_.SaveContent(RegFile, result.ContentFile)
                                             : SaveContentFile(RegFile, result.ContentFile);
    result.Saved = result.SaveError == ERROR_SUCCESS;
    if (!result.Saved) {
      result.Error = "无法写入注册表内容文件 " + result.ContentFile + "（错误 " +
                     std::to_string(result.SaveError) + "）";
    }
    return result;
  }

  void NoteRefused(const std::string& path) {
    std::lock_guard<std::mutex> hold(resultLock_);
    try {
      result_.RefusedValues.push_back(path);
    } catch (const std::bad_alloc&) {
    }
  }

  ICaptureSessionSink& sink_;
  CaptureSettings settings_;
  // FirstDone, SecondDone and CompareDone of UserReg, MachineReg and
  // SystemDir, in that order; ended_ marks a phase completed or failed.
  int done_[WatcherCount][PhaseCount] = {};
  bool ended_[PhaseCount] = {};
  CriticalSection doneLock_;
  std::mutex resultLock_;
  CaptureResult result_;
};

CaptureSession::CaptureSession(ICaptureSessionSink& sink, CaptureSettings settings)
    : engine_(new Engine(sink, std::move(settings))) {}

CaptureSession::~CaptureSession() { engine_->StopAndWait(); }

void CaptureSession::StartFirstScan() { engine_->StartFirstScan(); }

void CaptureSession::FinishCapture(const std::string& installDir) {
  engine_->FinishCapture(installDir);
}

void CaptureSession::StopAndWait() { engine_->StopAndWait(); }

CaptureProgress CaptureSession::Progress() const { return engine_->Progress(); }

const ContentRegFile& CaptureSession::Content() const { return engine_->RegFile; }
