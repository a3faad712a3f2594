#include "TrackedRestore.h"

#include <windows.h>

#include <cstdio>

#include "CleanUp.h"
#include "FileSettingsSave.h"
#include "FileSystem.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "RecordRestore.h"
#include "RegistryAccess.h"
#include "RegistryRestore.h"
#include "SettingsSave.h"
#include "SystemFileRestore.h"

namespace {

std::string ErrorText(unsigned long error) {
  char text[32];
  std::snprintf(text, sizeof text, "（错误 %lu）", error);
  return text;
}

std::string RecordText(const ContentReg& record) {
  return record.Kind == ContentKindValue
             ? RegistryValueText(record.RootKey, record.SubKey, record.ValueName)
             : RegistryLocationText(record.RootKey, record.SubKey);
}

}  // namespace

std::string CurrentMachineName() {
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computerSize = sizeof computer;
  if (!GetComputerNameA(computer, &computerSize)) computer[0] = '\0';
  char user[257] = {};
  DWORD userSize = sizeof user;
  if (!GetUserNameA(user, &userSize)) user[0] = '\0';
  return std::string(computer) + "\\" + user;
}

TrackedRestore::TrackedRestore(const std::string& launcherFolder, const TrackedRestoreOptions& options)
    : launcherFolder_(launcherFolder), options_(options) {
  place_.Folder = launcherFolder;
}

bool TrackedRestore::FindUnfinished(JournalState& state) {
  JournalPlace place;
  if (!FindJournal(launcherFolder_, place)) return false;
  place_ = place;
  RestoreJournal journal;
  if (ReadJournal(place, journal) != JournalReadStatus::Read) {
    SetDamagedJournalAside(place);
    notes_.push_back("上次启动的记录已损坏，已移到一旁：" + place.JournalPath() + ".bad");
    WriteLog();
    return false;
  }
  if (journal.Machine != CurrentMachineName()) {
    SetDamagedJournalAside(place);
    notes_.push_back("上次启动的记录属于另一台计算机或用户（" + journal.Machine + "），已移到一旁：" +
                     place.JournalPath() + ".bad");
    WriteLog();
    return false;
  }
  journal_ = std::move(journal);
  journalOnDisk_ = true;
  state = journal_.State;
  return true;
}

void TrackedRestore::AdoptUnfinished() {
  LoadPackage(journal_.PackageFolder);
  restoreComplete_ = true;
}

void TrackedRestore::FinishUnfinished() {
  notes_.push_back("上次启动未正常结束，按记录恢复：" + place_.JournalPath());
  const bool restored = journal_.State == JournalState::Restored;
  if (restored) LoadPackage(journal_.PackageFolder);
  const bool saveSettings = options_.SaveSettings;
  // Only a finished restore leaves the program's state in the registry;
  // a half restore saved back would lose what it had not written yet.
  options_.SaveSettings = saveSettings && restored;
  const bool cleanUp = options_.CleanUp;
  options_.CleanUp = true;
  SaveAndClean();
  options_.SaveSettings = saveSettings;
  options_.CleanUp = cleanUp;
  journal_ = RestoreJournal();
  journalOnDisk_ = false;
}

void TrackedRestore::LoadPackage(const std::string& restoreFolder) {
  content_.MutableRecords().clear();
  // Values captured in the 8.3 spelling get this folder's 8.3 spelling.
  content_.SetRestoreDirectory(restoreFolder, GetShortPath(restoreFolder));
  load_ = LoadContentFile(ContentFilePath(launcherFolder_), content_);
  if (load_.Status == ContentLoadStatus::Unreadable) {
    notes_.push_back("无法读取注册表内容文件：" + ContentFilePath(launcherFolder_) + ErrorText(load_.Error));
  } else if (load_.Status == ContentLoadStatus::Damaged) {
    notes_.push_back("注册表内容文件已损坏：" + ContentFilePath(launcherFolder_));
  }
}

void TrackedRestore::Restore() {
  LoadPackage(launcherFolder_);
  const std::string registryFolder = CombinePath(launcherFolder_, package::kRegistryFolder);
  std::vector<PlannedRegistryFile> registryFiles;
  for (const std::string& path : ListRegistryFiles(registryFolder)) {
    PlannedRegistryFile file;
    file.Path = path;
    if (!ReadRegistryFile(path, file.Entries, file.Lossy)) {
      notes_.push_back("无法读取注册表文件：" + path);
      continue;
    }
    registryFiles.push_back(std::move(file));
  }

  RestorePlan plan;
  plan.Journal.PackageFolder = content_.Directory();
  plan.Journal.Machine = CurrentMachineName();
  PlanRegistry(content_, registryFiles, plan);
  place_ = ChooseJournalPlace(launcherFolder_);
  const std::vector<SystemFileCopy> copies = ListSystemFileCopies(launcherFolder_);
  const KnownFolderCopies knownFolderCopies =
      ListKnownFolderCopies(launcherFolder_, options_.KnownFolderPaths);
  for (const std::string& skipped : knownFolderCopies.Skipped) {
    notes_.push_back("本机没有对应的文件夹，未复制：" + skipped);
  }
  if (options_.CleanUp) {
    PlanSystemFiles(copies, place_.BackupFolder(), plan);
  } else {
    plan.Files = copies;
  }
  // Without a clean-up the known folders' files are still noted: saving the
  // settings needs to know which files are the package's.
  PlanKnownFolderFiles(knownFolderCopies, options_.CleanUp ? place_.BackupFolder() : std::string(), plan);
  journal_ = plan.Journal;
  notes_.insert(notes_.end(), plan.Uncovered.begin(), plan.Uncovered.end());
  if (options_.CleanUp) {
    const DWORD written = WriteJournal(place_, journal_);
    journalOnDisk_ = written == ERROR_SUCCESS;
    // The clean-up at the end still works from memory; only a launch that
    // does not finish cannot be put right by the next one.
    if (!journalOnDisk_) notes_.push_back("无法写入记录：" + place_.JournalPath() + ErrorText(written));
  }

  std::vector<RecordRestoreFailure> failures;
  RecordRestoreOptions recordOptions;
  recordOptions.KeyOptions = REG_OPTION_NON_VOLATILE;
  recordOptions.Allowed = &plan.RecordAllowed;
  recordOptions.Failures = &failures;
  restoreComplete_ = RestoreRecords(content_, recordOptions) && load_.Usable();
  const auto& records = content_.Records();
  for (const RecordRestoreFailure& failure : failures) {
    const ContentReg& record = *records[failure.Index];
    journal_.Unwritten.push_back({record.Kind, record.RootKey, record.SubKey, record.ValueName});
    // Records the plan held back are in the log already.
    if (!plan.RecordAllowed[failure.Index]) continue;
    notes_.push_back("未能写入：" + RecordText(record) + ErrorText(static_cast<unsigned long>(failure.Error)));
  }

  RegistryRestoreOutcome imports;
  std::vector<std::string> failedImports;
  ImportRegistryFiles(registryFolder, imports, &failedImports);
  for (const std::string& path : failedImports) notes_.push_back("注册表文件未能导入：" + path);
  if (imports.FilesFailed > 0) restoreComplete_ = false;

  CopyFilesIn(plan);

  journal_.State = JournalState::Restored;
  if (journalOnDisk_) journalOnDisk_ = WriteJournal(place_, journal_) == ERROR_SUCCESS;
  WriteLog();
}

void TrackedRestore::CopyFilesIn(const RestorePlan& plan) {
  for (const SystemFileCopy& copy : plan.Files) {
    if (!CopyFileA(copy.Source.c_str(), copy.Target.c_str(), FALSE)) {
      notes_.push_back("未能复制系统文件：" + copy.Target + ErrorText(GetLastError()));
    }
  }
  for (const KnownFolderFileCopy& copy : plan.KnownFolderFiles) {
    const unsigned long copied = CopyKnownFolderFile(copy);
    if (copied == ERROR_SUCCESS) continue;
    notes_.push_back("未能复制文件：" + copy.Target + ErrorText(copied));
    // What is on the machine there is not the package's file: saving it
    // back would put the machine's copy, or its absence, into the package.
    for (JournalFile& noted : journal_.Files) {
      if (noted.Target == copy.Target) noted.Package.clear();
    }
  }
}

void TrackedRestore::Finish() {
  SaveAndClean();
  journal_ = RestoreJournal();
  journalOnDisk_ = false;
}

void TrackedRestore::SaveAndClean() {
  if (options_.SaveSettings) {
    SaveFilesBack(launcherFolder_, journal_, notes_);
    if (!load_.Usable()) {
      // Saving what could be read of a damaged file would lose the rest.
      notes_.push_back("注册表内容文件无法完整读取，设置未保存");
    } else {
      const DWORD saved = SaveSettingsBack(launcherFolder_, content_, journal_, notes_);
      if (saved != ERROR_SUCCESS) {
        notes_.push_back("设置未能保存：" + ContentFilePath(launcherFolder_) + ErrorText(saved));
      }
    }
  }
  if (options_.CleanUp) {
    journal_.State = JournalState::Cleaning;
    if (journalOnDisk_) WriteJournal(place_, journal_);
    CleanFromJournal(journal_, place_.BackupFolder(), notes_);
    RemoveJournal(place_);
  }
  WriteLog();
}

void TrackedRestore::AddNote(const std::string& line) {
  notes_.push_back(line);
  WriteLog();
}

void TrackedRestore::WriteLog() { WriteJournalLog(place_, notes_); }
