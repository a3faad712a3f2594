#include "CaptureSession.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "CapturePhases.h"
#include "ContentFileStore.h"
#include "DailyLog.h"
#include "EnvironmentCapture.h"
#include "ExclusionMatcher.h"
#include "FileSystem.h"
#include "IWatchDir.h"
#include "IWatchReg.h"
#include "KnownFolderTokens.h"
#include "MbcsText.h"
#include "PackageFiles.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "RecordExclusion.h"
#include "RelocatedFiles.h"
#include "SystemFileCapture.h"
#include "UniqueHandle.h"
#include "ValueCapture.h"
#include "WatchDir.h"
#include "WatchReg.h"

namespace {

const char kThreadStartFailed[] = "无法启动扫描线程";

// Why a watcher's job failed, naming the key or folder it watches.
std::string FailureText(const WatchFailure& failure, const std::string& tree) {
  if (failure.Cause == WatchFailureCause::OutOfMemory) {
    return (failure.Job == WatchJob::Compare ? "比较 " : "扫描 ") + tree + " 时内存不足";
  }
  return "无法读取 " + tree + "（错误 " + std::to_string(failure.Error) + "）";
}

std::string ValuePath(HKEY root, const std::string& keyPath, const std::string& valueName) {
  return RootKeyToName(root) + "\\" + keyPath + "\\" + valueName;
}

// One watched folder: its watcher, where its new files go in the package,
// and how the rules and the result name them.
struct FolderWatch {
  WatchDir Watcher;
  ContentWatchedDir Files;
  std::string Folder;            // as given, trimmed
  std::string Prefix;            // Folder and a backslash, as the walks report files
  std::string PackageSubfolder;  // KelpRegSystem32\System32, ...\<token>
  std::uint32_t Tree = kSystemFolderTree;
  bool SystemFolder = true;      // counted as a system file, not a known-folder one
};

}  // namespace

// The scan orchestrator: routes every finding of the watchers into the
// content objects and completes a phase when all of them have finished it.
class CaptureSession::Engine : public IWatchRegSink, public IWatchDirSink {
 public:
  Engine(ICaptureSessionSink& sink, CaptureSettings settings)
      : sink_(sink), settings_(std::move(settings)), exclusions_(settings_.Exclusions) {
    const CaptureRoots& roots = settings_.Roots;
    AddFolder(roots.SystemFolder, package::kSystemFilesFolder, kSystemFolderTree, true);
    AddFolder(roots.Wow64SystemFolder, package::kWow64SystemFilesFolder, kSystemFolderTree, true);
    for (const CaptureFolder& known : roots.KnownFolders) {
      const char* token = FindKnownFolderToken(known.Token);
      if (token == nullptr || TrimmedFolder(known.Path).empty()) continue;
      AddFolder(known.Path, package::KnownFolderFilesFolder(token), KnownFolderTree(token), false);
    }
    if (settings_.ThreadStarter) {
      UserReg.SetThreadStarter(settings_.ThreadStarter);
      MachineReg.SetThreadStarter(settings_.ThreadStarter);
      for (auto& folder : folders_) folder->Watcher.SetThreadStarter(settings_.ThreadStarter);
    }
  }

  ~Engine() { StopAndWait(); }

  void StopAndWait() {
    // A report already on its way ends without reaching the owner.
    stopping_.store(true);
    // Every stop first, so the watchers wind down together.
    StopAll();
    UserReg.StopAndWait();
    MachineReg.StopAndWait();
    for (auto& folder : folders_) folder->Watcher.StopAndWait();
  }

  void StartFirstScan() {
    phases_.Reset(static_cast<int>(2 + folders_.size()));
    {
      std::lock_guard<std::mutex> hold(resultLock_);
      firstScanError_.clear();
    }
    environmentBefore_ = ReadEnvironmentKeys();
    const CaptureRoots& roots = settings_.Roots;
    UserReg.SetSink(this);
    UserReg.SetWatchKey(roots.UserRoot, roots.UserKey, 1);
    UserReg.SetExclusions(&exclusions_);
    UserReg.SetFullRescan(settings_.FullRescan);
    MachineReg.SetSink(this);
    MachineReg.SetWatchKey(roots.MachineRoot, roots.MachineKey, 1);
    MachineReg.SetExclusions(&exclusions_);
    MachineReg.SetFullRescan(settings_.FullRescan);
    for (auto& folder : folders_) {
      folder->Watcher.SetSink(this);
      folder->Watcher.SetWatchDir(folder->Folder);
      folder->Watcher.SetFileTree(folder->Tree);
      folder->Watcher.SetExclusions(&exclusions_);
      folder->Watcher.SetFullRescan(settings_.FullRescan);
      folder->Watcher.SetSkippedFolders(FoldersInside(*folder, {}));
      folder->Files.SetWatchedFolder(folder->Folder);
    }
    if (!StartAll(&IWatchReg::StartFirstSnapshot, &IWatchDir::StartFirstSnapshot)) {
      FailFirstScan(kThreadStartFailed);
    }
  }

  void FinishCapture(const std::string& installDir) {
    std::string firstScanError;
    {
      std::lock_guard<std::mutex> hold(resultLock_);
      result_ = CaptureResult();
      result_.ContentFile = ContentFilePath(installDir);
      tally_ = ExclusionTally();
      excludedRegistry_.clear();
      firstScanError = firstScanError_;
    }
    // Compared with a first scan that failed, everything would look new.
    if (!firstScanError.empty()) {
      FailCapture(CapturePhases::Second, "第一次扫描失败：" + firstScanError);
      return;
    }
    installDir_ = installDir;
    // The 8.3 spelling is the system's to give; the placeholder rules that
    // use it are portable.
    std::string named = installDir;
    mbcs::TrimWhiteSpace(named);
    RegFile.SetDirectory(named, GetShortPath(named));
    // The install directory is the package: a known folder that holds it
    // (Program Files, most often) must not list the package's own files.
    std::vector<std::string> package = {TrimmedFolder(installDir)};
    const std::string longName = GetLongPath(package.front());
    if (!longName.empty() && longName != package.front()) package.push_back(longName);
    for (auto& folder : folders_) {
      folder->Files.SetDirectory(installDir, folder->PackageSubfolder);
      folder->Watcher.SetSkippedFolders(FoldersInside(*folder, package));
    }
    CompareEnvironment();
    if (!StartAll(&IWatchReg::StartSecondSnapshot, &IWatchDir::StartSecondSnapshot)) {
      FailCapture(CapturePhases::Second, kThreadStartFailed);
    }
  }

  CaptureProgress Progress() const {
    CaptureProgress progress;
    progress.UserEntries = UserReg.EntriesListed();
    progress.MachineEntries = MachineReg.EntriesListed();
    for (const auto& folder : folders_) {
      (folder->SystemFolder ? progress.SystemFiles : progress.FolderFiles) +=
          folder->Watcher.EntriesListed();
    }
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
  void OnJobFailed(IWatchReg* watcher, const WatchFailure& failure) override {
    JobFailed(IndexOf(watcher), failure);
  }
  void OnNewKey(IWatchReg*, HKEY root, const std::string& keyPath) override {
    BeforeReport();
    if (IsEnvironmentKey(root, keyPath)) return;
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
    if (IsEnvironmentKey(root, keyPath)) return;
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
  void OnJobFailed(IWatchDir* watcher, const WatchFailure& failure) override {
    JobFailed(IndexOf(watcher), failure);
  }
  void OnNewFile(IWatchDir* watcher, const std::string& path) override {
    BeforeReport();
    FolderWatch* folder = FolderOf(watcher);
    if (folder == nullptr || IsCapturingProgramsLog(path)) return;
    const int rule = exclusions_.MatchFilePath(folder->Tree, BelowFolder(*folder, path));
    if (rule != kNoRule) {
      std::lock_guard<std::mutex> hold(resultLock_);
      tally_.Count(rule, ExclusionTally::Item::File);
      return;
    }
    const bool copied = folder->Files.AddFile(path);
    std::lock_guard<std::mutex> hold(resultLock_);
    try {
      if (!copied) {
        result_.UncopiedFiles.push_back(path);
      } else if (folder->SystemFolder) {
        ++result_.Files;
      } else {
        ++result_.FolderFiles;
      }
    } catch (const std::bad_alloc&) {
    }
  }
  void OnNewExcludedFolder(IWatchDir* watcher, const std::string& path) override {
    BeforeReport();
    FolderWatch* folder = FolderOf(watcher);
    if (folder == nullptr) return;
    std::lock_guard<std::mutex> hold(resultLock_);
    tally_.Count(exclusions_.MatchFilePath(folder->Tree, BelowFolder(*folder, path)),
                 ExclusionTally::Item::File);
  }

  WatchReg UserReg;
  WatchReg MachineReg;
  ContentRegFile RegFile;

 private:
  using Phase = CapturePhases::Phase;
  using RegStart = int (IWatchReg::*)();
  using DirStart = int (IWatchDir::*)();

  void AddFolder(const std::string& path, std::string packageSubfolder, std::uint32_t tree,
                 bool systemFolder) {
    auto folder = std::make_unique<FolderWatch>();
    folder->Folder = TrimmedFolder(path);
    folder->Prefix = folder->Folder + '\\';
    folder->PackageSubfolder = std::move(packageSubfolder);
    folder->Tree = tree;
    folder->SystemFolder = systemFolder;
    folders_.push_back(std::move(folder));
  }

  // The folders a watcher's walks leave out: the other watched folders
  // inside its own (each has its own watcher and package folder), and the
  // install directory's spellings once it is known. The walk itself
  // ignores any of them that holds the watched folder.
  std::vector<std::string> FoldersInside(const FolderWatch& folder,
                                         const std::vector<std::string>& installDir) const {
    std::vector<std::string> skipped;
    for (const auto& other : folders_) {
      if (other.get() != &folder && other->Folder.size() > folder.Folder.size() &&
          IsSameOrInsideFolder(other->Folder, folder.Folder)) {
        skipped.push_back(other->Folder);
      }
    }
    for (const std::string& path : installDir) skipped.push_back(path);
    return skipped;
  }

  std::vector<EnvironmentKeyRead> ReadEnvironmentKeys() const {
    std::vector<EnvironmentKeyRead> reads;
    for (const EnvironmentKeyPlace& place : settings_.Roots.EnvironmentKeys) {
      reads.push_back(ReadEnvironmentKey(place.Root, place.Path));
    }
    return reads;
  }

  // The second read of the environment keys against the first, into the
  // result's [Environment] lines. A key either read could not list hides
  // what was added there, as a watched key does.
  void CompareEnvironment() {
    const std::vector<EnvironmentKeyRead> after = ReadEnvironmentKeys();
    const std::vector<EnvironmentKeyPlace>& places = settings_.Roots.EnvironmentKeys;
    std::vector<EnvironmentKeyScans> scans;
    std::vector<std::string> unreadable;
    for (std::size_t i = 0; i < places.size() && i < environmentBefore_.size(); ++i) {
      const LONG error = environmentBefore_[i].Error != ERROR_SUCCESS ? environmentBefore_[i].Error
                                                                      : after[i].Error;
      if (error != ERROR_SUCCESS) {
        unreadable.push_back(RootKeyToName(places[i].Root) + "\\" + places[i].Path);
        continue;
      }
      scans.push_back(EnvironmentKeyScans{environmentBefore_[i].Variables, after[i].Variables});
    }
    EnvironmentDelta delta =
        CompareEnvironmentKeys(scans, SpellingsOf(RegFile.Directory(), RegFile.ShortDirectory()));
    std::lock_guard<std::mutex> hold(resultLock_);
    result_.EnvironmentLines = std::move(delta.Lines);
    result_.ReplacedVariables = std::move(delta.Replaced);
    for (std::string& key : unreadable) result_.UnreadableKeys.push_back(std::move(key));
  }

  // The environment keys are compared whole (CompareEnvironment); a
  // watched root that holds one must not store its values as well.
  bool IsEnvironmentKey(HKEY root, const std::string& keyPath) const {
    for (const EnvironmentKeyPlace& place : settings_.Roots.EnvironmentKeys) {
      if (RootKeyValue(place.Root) == RootKeyValue(root) &&
          IsSameOrInsideFolder(TrimmedFolder(keyPath), TrimmedFolder(place.Path))) {
        return true;
      }
    }
    return false;
  }

  void StopAll() {
    UserReg.Stop();
    MachineReg.Stop();
    for (auto& folder : folders_) folder->Watcher.Stop();
  }

  // Starts one job on every watcher; on a failed start the ones that did
  // start are stopped, so none reports into a phase that cannot end.
  bool StartAll(RegStart regStart, DirStart dirStart) {
    bool started = (UserReg.*regStart)() && (MachineReg.*regStart)();
    for (auto& folder : folders_) {
      if (!started) break;
      started = (static_cast<IWatchDir&>(folder->Watcher).*dirStart)() != 0;
    }
    if (!started) StopAll();
    return started;
  }

  int IndexOf(IWatchReg* watcher) const {
    if (watcher == &UserReg) return 0;
    if (watcher == &MachineReg) return 1;
    return CapturePhases::kNotOurs;
  }
  int IndexOf(IWatchDir* watcher) const {
    for (std::size_t index = 0; index < folders_.size(); ++index) {
      if (watcher == &folders_[index]->Watcher) return static_cast<int>(2 + index);
    }
    return CapturePhases::kNotOurs;
  }
  FolderWatch* FolderOf(IWatchDir* watcher) const {
    const int index = IndexOf(watcher);
    return index == CapturePhases::kNotOurs ? nullptr : folders_[index - 2].get();
  }
  // The key or folder the watcher lists, as messages name it.
  std::string TreeName(int watcher) const {
    const CaptureRoots& roots = settings_.Roots;
    if (watcher == 0) return RootKeyToName(roots.UserRoot) + "\\" + roots.UserKey;
    if (watcher == 1) return RootKeyToName(roots.MachineRoot) + "\\" + roots.MachineKey;
    return folders_[watcher - 2]->Folder;
  }

  void FailFirstScan(const std::string& error) {
    if (!phases_.EndWithError(CapturePhases::First)) return;
    {
      std::lock_guard<std::mutex> hold(resultLock_);
      firstScanError_ = error;
    }
    sink_.OnFirstScanDone(error);
  }

  // A scan that failed ends the capture at once: the other watchers are
  // stopped, since their lists would be of no use. A failed compare waits
  // for the others instead, as they may still be adding records; the
  // capture then ends with its error and nothing is saved.
  void JobFailed(int watcher, const WatchFailure& failure) {
    BeforeReport();
    if (watcher == CapturePhases::kNotOurs || stopping_.load()) return;
    const std::string cause = FailureText(failure, TreeName(watcher));
    switch (failure.Job) {
      case WatchJob::FirstSnapshot:
        StopAll();
        FailFirstScan(cause);
        break;
      case WatchJob::SecondSnapshot:
        StopAll();
        FailCapture(CapturePhases::Second, "第二次扫描失败：" + cause);
        break;
      case WatchJob::Compare:
        {
          std::lock_guard<std::mutex> hold(resultLock_);
          if (result_.Error.empty()) result_.Error = "比较失败：" + cause;
        }
        Complete(watcher, CapturePhases::Compare);
        break;
    }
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

  bool IsCapturingProgramsLog(const std::string& path) const {
    for (const std::string& program : settings_.Roots.LoggingPrograms) {
      if (IsDailyLogFile(program, path)) return true;
    }
    return false;
  }

  // The path below the watched folder, as rules name it.
  static std::string BelowFolder(const FolderWatch& folder, const std::string& path) {
    return path.compare(0, folder.Prefix.size(), folder.Prefix) == 0
               ? path.substr(folder.Prefix.size())
               : path;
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
    Complete(watcher, phase);
  }

  void Complete(int watcher, Phase phase) {
    if (stopping_.load()) return;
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
        sink_.OnCaptureDone(Conclude());
        break;
    }
  }

  // The saved capture, or the failure of a compare, which saves nothing.
  CaptureResult Conclude() {
    {
      std::lock_guard<std::mutex> hold(resultLock_);
      if (!result_.Error.empty()) return result_;
    }
    CaptureResult result = Save();
    if (result.Saved) ListFilesNamingInstallDir(result);
    return result;
  }

  // Every file is in place by now, the known folders' copies included
  // (KelpRegSystem32\AppData\...): the application's settings files that
  // name the install directory are listed for the launcher to rewrite.
  void ListFilesNamingInstallDir(CaptureResult& result) const {
    std::string named = installDir_;
    mbcs::TrimWhiteSpace(named);
    const RelocationListUpdate listed = ListFilesNamingPackage(named, GetShortPath(TrimmedFolder(named)));
    result.RelocatedFiles = listed.Listed;
    result.RelocationListError = listed.Error;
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
      result.SkippedKeys += watcher->SecondScanSkipped();
    }
    for (const auto& folder : folders_) {
      result.SkippedFolders += folder->Watcher.SecondScanSkipped();
      for (std::string& path : folder->Watcher.UnreadableFolders()) {
        result.UnreadableFolders.push_back(path);
      }
    }
    if (!settings_.Roots.Wow64SystemFolder.empty()) MarkMadeOn64BitWindows(installDir_);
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
  // The system folder, the 32-bit system folder, then the known folders:
  // watchers 2 and up (UserReg and MachineReg are 0 and 1).
  std::vector<std::unique_ptr<FolderWatch>> folders_;
  CapturePhases phases_;
  std::atomic<bool> stopping_{false};
  std::mutex resultLock_;  // guards result_, firstScanError_, tally_ and excludedRegistry_
  CaptureResult result_;
  std::string firstScanError_;  // why the last first scan failed; empty when it did not
  std::string installDir_;
  // The environment keys at the first scan, read on the owner's thread
  // before the watchers start and compared before the second scan starts.
  std::vector<EnvironmentKeyRead> environmentBefore_;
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
