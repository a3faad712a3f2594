#include "CaptureSession.h"

#include <mutex>
#include <new>
#include <utility>

#include "CapturePhases.h"
#include "ContentFileStore.h"
#include "ExclusionMatcher.h"
#include "FileSystem.h"
#include "IWatchDir.h"
#include "IWatchReg.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "RecordExclusion.h"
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
  roots.SystemFolder = GetNativeSystemFolder();
  roots.Wow64SystemFolder = GetWow64SystemFolder();
  return roots;
}

// The scan orchestrator: routes every finding of the four watchers into
// the content objects and completes a phase when all four have finished it.
class CaptureSession::Engine : public IWatchRegSink, public IWatchDirSink {
 public:
  Engine(ICaptureSessionSink& sink, CaptureSettings settings)
      : sink_(sink), settings_(std::move(settings)), exclusions_(settings_.Exclusions) {
    if (settings_.ThreadStarter) {
      UserReg.SetThreadStarter(settings_.ThreadStarter);
      MachineReg.SetThreadStarter(settings_.ThreadStarter);
      SystemDir.SetThreadStarter(settings_.ThreadStarter);
      Wow64Dir.SetThreadStarter(settings_.ThreadStarter);
    }
  }

  ~Engine() { StopAndWait(); }

  void StopAndWait() {
    // Every stop first, so the watchers wind down together.
    UserReg.Stop();
    MachineReg.Stop();
    SystemDir.Stop();
    Wow64Dir.Stop();
    UserReg.StopAndWait();
    MachineReg.StopAndWait();
    SystemDir.StopAndWait();
    Wow64Dir.StopAndWait();
  }

  void StartFirstScan() {
    phases_.Reset();
    const CaptureRoots& roots = settings_.Roots;
    UserReg.SetSink(this);
    UserReg.SetWatchKey(roots.UserRoot, roots.UserKey, 1);
    MachineReg.SetSink(this);
    MachineReg.SetWatchKey(roots.MachineRoot, roots.MachineKey, 1);
    SystemDir.SetSink(this);
    SystemDir.SetWatchDir(roots.SystemFolder);
    WatchedDir.SetSystemFolder(roots.SystemFolder);
    Wow64Dir.SetSink(this);
    Wow64Dir.SetWatchDir(roots.Wow64SystemFolder);
    Wow64Files.SetSystemFolder(roots.Wow64SystemFolder);
    // System-folder rules hold for both system folders of 64-bit Windows.
    UserReg.SetExclusions(&exclusions_);
    MachineReg.SetExclusions(&exclusions_);
    SystemDir.SetExclusions(&exclusions_);
    Wow64Dir.SetExclusions(&exclusions_);
    systemFolderPrefix_ = FolderPrefix(roots.SystemFolder);
    wow64FolderPrefix_ = FolderPrefix(roots.Wow64SystemFolder);
    if (!StartAll(&IWatchReg::StartFirstSnapshot, &IWatchDir::StartFirstSnapshot)) {
      if (phases_.EndWithError(CapturePhases::First)) sink_.OnFirstScanDone(kThreadStartFailed);
    }
  }

  void FinishCapture(const std::string& installDir) {
    {
      std::lock_guard<std::mutex> hold(resultLock_);
      result_ = CaptureResult();
      result_.ContentFile = ContentFilePath(installDir);
      tally_ = ExclusionTally();
      excludedRegistry_.clear();
    }
    installDir_ = installDir;
    // The 8.3 spelling is the system's to give; the placeholder rules that
    // use it are portable.
    std::string named = installDir;
    mbcs::TrimWhiteSpace(named);
    RegFile.SetDirectory(named, GetShortPath(named));
    WatchedDir.SetDirectory(installDir, package::kSystemFilesFolder);
    Wow64Files.SetDirectory(installDir, package::kWow64SystemFilesFolder);
    if (!StartAll(&IWatchReg::StartSecondSnapshot, &IWatchDir::StartSecondSnapshot)) {
      FailCapture(CapturePhases::Second, kThreadStartFailed);
    }
  }

  CaptureProgress Progress() const {
    CaptureProgress progress;
    progress.UserEntries = UserReg.EntriesListed();
    progress.MachineEntries = MachineReg.EntriesListed();
    progress.SystemFiles = SystemDir.EntriesListed() + Wow64Dir.EntriesListed();
    return progress;
  }

  // IWatchRegSink
  void OnFirstSnapshotDone(IWatchReg* watcher) override {
    Finish(IndexOf(watcher), CapturePhases::First);
  }
  void OnSecondSnapshotDone(IWatchReg* watcher) override {
    Finish(IndexOf(watcher), CapturePhases::Second);
  }
  void OnCompareDone(IWatchReg* watcher) override {
    Finish(IndexOf(watcher), CapturePhases::Compare);
  }
  void OnNewKey(IWatchReg*, HKEY root, const std::string& keyPath) override {
    BeforeReport();
    const int rule = exclusions_.MatchKey(RootKeyValue(root), keyPath);
    if (rule != kNoRule) {
      NoteExcluded(rule, ExclusionTally::Item::Key, root, keyPath);
      return;
    }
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
    BeforeReport();
    // Not even read: an excluded value may well be one nobody can read.
    const int rule = exclusions_.MatchValue(RootKeyValue(root), keyPath, valueName);
    if (rule != kNoRule) {
      NoteExcluded(rule, ExclusionTally::Item::Value, root, keyPath);
      return;
    }
    std::unique_ptr<ContentReg> record = RegFile.MakeRecord();
    if (!record || !NewRegValue(*record, root, keyPath, valueName) ||
        !RegFile.AddRecord(std::move(record))) {
      NoteRefused(ValuePath(root, keyPath, valueName));
    }
  }
  // IWatchDirSink
  void OnFirstSnapshotDone(IWatchDir* watcher) override {
    Finish(IndexOf(watcher), CapturePhases::First);
  }
  void OnSecondSnapshotDone(IWatchDir* watcher) override {
    Finish(IndexOf(watcher), CapturePhases::Second);
  }
  void OnCompareDone(IWatchDir* watcher) override {
    Finish(IndexOf(watcher), CapturePhases::Compare);
  }
  void OnNewFile(IWatchDir* watcher, const std::string& path) override {
    BeforeReport();
    const int rule = exclusions_.MatchSystemPath(BelowSystemFolder(watcher, path));
    if (rule != kNoRule) {
      std::lock_guard<std::mutex> hold(resultLock_);
      tally_.Count(rule, ExclusionTally::Item::File);
      return;
    }
    const bool copied = (watcher == &Wow64Dir ? Wow64Files : WatchedDir).AddFile(path);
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
  void OnNewExcludedFolder(IWatchDir* watcher, const std::string& path) override {
    BeforeReport();
    std::lock_guard<std::mutex> hold(resultLock_);
    tally_.Count(exclusions_.MatchSystemPath(BelowSystemFolder(watcher, path)),
                 ExclusionTally::Item::File);
  }

  WatchReg UserReg;
  WatchReg MachineReg;
  WatchDir SystemDir;
  WatchDir Wow64Dir;
  ContentWatchedDir WatchedDir;
  ContentWatchedDir Wow64Files;
  ContentRegFile RegFile;

 private:
  using Phase = CapturePhases::Phase;
  using RegStart = int (IWatchReg::*)();
  using DirStart = int (IWatchDir::*)();

  // Starts one job on all four watchers; on a failed start the ones that
  // did start are stopped, so none reports into a phase that cannot end.
  bool StartAll(RegStart regStart, DirStart dirStart) {
    if ((UserReg.*regStart)() && (MachineReg.*regStart)() && (SystemDir.*dirStart)() &&
        (Wow64Dir.*dirStart)()) {
      return true;
    }
    UserReg.Stop();
    MachineReg.Stop();
    SystemDir.Stop();
    Wow64Dir.Stop();
    return false;
  }

  int IndexOf(IWatchReg* watcher) const {
    if (watcher == &UserReg) return 0;
    if (watcher == &MachineReg) return 1;
    return CapturePhases::kNotOurs;
  }
  int IndexOf(IWatchDir* watcher) const {
    if (watcher == &SystemDir) return 2;
    if (watcher == &Wow64Dir) return 3;
    return CapturePhases::kNotOurs;
  }

  void FailCapture(Phase phase, const std::string& error) {
    if (!phases_.EndWithError(phase)) return;
    CaptureResult result;
    {
      std::lock_guard<std::mutex> hold(resultLock_);
      result_.Error = error;
      result = result_;
    }
    sink_.OnCaptureDone(result);
  }

  static std::string FolderPrefix(std::string folder) {
    mbcs::TrimWhiteSpace(folder);
    mbcs::TrimTrailingBackslashes(folder);
    return folder + '\\';
  }

  // The path below the system folder the watcher lists, as rules name it.
  std::string BelowSystemFolder(IWatchDir* watcher, const std::string& path) const {
    const std::string& prefix = watcher == &Wow64Dir ? wow64FolderPrefix_ : systemFolderPrefix_;
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
  }

  void NoteExcluded(int rule, ExclusionTally::Item item, HKEY root, const std::string& keyPath) {
    std::lock_guard<std::mutex> hold(resultLock_);
    tally_.Count(rule, item);
    try {
      excludedRegistry_.push_back(ExcludedRegistryItem{RootKeyValue(root), keyPath, rule});
    } catch (const std::bad_alloc&) {
    }
  }

  void BeforeReport() {
    if (settings_.BeforeEachReport) settings_.BeforeEachReport();
  }

  // Called with no lock held: the owner may start the next job from here.
  void Finish(int watcher, Phase phase) {
    BeforeReport();
    if (!phases_.Complete(watcher, phase)) return;
    switch (phase) {
      case CapturePhases::First:
        sink_.OnFirstScanDone(std::string());
        break;
      case CapturePhases::Second:
        if (!StartAll(&IWatchReg::StartCompare, &IWatchDir::StartCompare)) {
          FailCapture(CapturePhases::Compare, kThreadStartFailed);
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
    DropKeysHoldingOnlyExcluded(RegFile.MutableRecords(), excludedRegistry_, tally_);
    result.Excluded = tally_.Totals();
    result.ExcludedByRule = tally_.ByRule(settings_.Exclusions);
    for (const auto& record : RegFile.Records()) {
      if (record->Kind == ContentKindKey) ++result.Keys;
      if (record->Kind == ContentKindValue) ++result.Values;
    }
    for (WatchReg* watcher : {&UserReg, &MachineReg}) {
      for (std::string& key : watcher->UnreadableKeys()) result.UnreadableKeys.push_back(key);
    }
    // A capture on 64-bit Windows tells the launcher so by the SysWOW64
    // folder, even an empty one: its System32 files are then the native
    // folder's. Without it the launcher keeps the older packages' rule.
    if (!settings_.Roots.Wow64SystemFolder.empty()) {
      CreateDirectoryChain(CombinePath(installDir_, package::kWow64SystemFilesFolder) + "\\");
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
  const ExclusionMatcher exclusions_;  // of settings_.Exclusions
  // Each system folder and a backslash, as the directory walks report
  // their files: "<folder as given, trimmed>\<path below it>".
  std::string systemFolderPrefix_;
  std::string wow64FolderPrefix_;
  // UserReg, MachineReg, SystemDir and Wow64Dir are watchers 0 to 3.
  CapturePhases phases_;
  std::mutex resultLock_;  // guards result_, tally_ and excludedRegistry_
  CaptureResult result_;
  std::string installDir_;
  ExclusionTally tally_;
  std::vector<ExcludedRegistryItem> excludedRegistry_;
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
