#include "TrackedRestore.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "CleanUp.h"
#include "FilePlan.h"
#include "FileRelocationRestore.h"
#include "FileSettingsSave.h"
#include "FileSystem.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "RecordRestore.h"
#include "RegistryAccess.h"
#include "RegistryPlan.h"
#include "RegistryRestore.h"
#include "SessionFonts.h"
#include "SettingsSave.h"
#include "SystemFileRestore.h"
#include "WideText.h"

namespace {

std::string RecordText(const ContentReg& record) {
  return record.Kind == ContentKindValue
             ? RegistryValueText(record.RootKey, record.SubKey, record.ValueName)
             : RegistryLocationText(record.RootKey, record.SubKey);
}

template <typename Entry>
void Append(std::vector<Entry>& to, const std::vector<Entry>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Adds what an earlier clean-up left to this launch's journal, after this
// launch's own entries: the clean-up undoes this launch first, then puts
// back what was there before the earlier one (a value both set gets the
// older data). Only the clean-up needs these entries: they carry no
// package copies for saving the settings.
void TakeOver(RestoreJournal& journal, const RestoreJournal& left) {
  Append(journal.CreatedKeys, left.CreatedKeys);
  Append(journal.RemovedKeys, left.RemovedKeys);
  Append(journal.EmptiedKeys, left.EmptiedKeys);
  Append(journal.Values, left.Values);
  for (JournalFile file : left.Files) {
    file.Package.clear();
    journal.Files.push_back(file);
  }
  for (JournalFolder folder : left.CreatedFolders) {
    folder.Package.clear();
    journal.CreatedFolders.push_back(folder);
  }
}

// Now, less the two seconds of a FAT drive's write times (a package on a
// USB stick), so that a file the program wrote at once is not missed.
unsigned long long LaunchStartTime() { return FileTimeNow() - 2ULL * 10000000ULL; }

}  // namespace

std::string CurrentMachineName() {
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computerSize = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(computer, &computerSize)) computer[0] = L'\0';
  wchar_t user[257] = {};
  DWORD userSize = 257;
  if (!GetUserNameW(user, &userSize)) user[0] = L'\0';
  return Utf8(computer) + "\\" + Utf8(user);
}

TrackedRestore::TrackedRestore(const std::string& launcherFolder, const TrackedRestoreOptions& options)
    : launcherFolder_(launcherFolder), options_(options) {
  place_.Folder = launcherFolder;
}

bool TrackedRestore::FindUnfinished(JournalState& state) {
  for (const JournalPlace& place : JournalPlaces(launcherFolder_)) {
    if (!PathExists(place.JournalPath())) continue;
    RestoreJournal journal;
    if (ReadJournal(place, journal) != JournalReadStatus::Read) {
      const std::string aside = SetDamagedJournalAside(place);
      notes_.push_back(aside.empty() ? "上次启动的记录已损坏，无法移到一旁：" + place.JournalPath()
                                     : "上次启动的记录已损坏，已移到一旁：" + aside);
      continue;
    }
    if (journal.Machine != CurrentMachineName()) {
      // A package carried on (a USB stick) from a computer where its launch
      // was cut short: that computer's next launch puts it back, and needs
      // this journal and its old copies just as they are.
      notes_.push_back("上次启动的记录属于另一台计算机或用户（" + journal.Machine + "），未作改动：" +
                       place.JournalPath());
      continue;
    }
    place_ = place;
    journal_ = std::move(journal);
    journalOnDisk_ = true;
    state = journal_.State;
    return true;
  }
  if (!notes_.empty()) {
    // The log goes where this launch's own journal will.
    ChooseJournalPlace(launcherFolder_, place_);
    WriteLog();
  }
  return false;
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
    notes_.push_back("无法读取注册表内容文件：" + ContentFilePath(launcherFolder_) + ErrorCodeText(load_.Error));
  } else if (load_.Status == ContentLoadStatus::Damaged) {
    notes_.push_back("注册表内容文件已损坏：" + ContentFilePath(launcherFolder_));
  }
}

bool TrackedRestore::Restore() {
  started_ = LaunchStartTime();
  LoadPackage(launcherFolder_);
  const std::string registryFolder = CombinePath(launcherFolder_, package::kRegistryFolder);
  std::vector<PlannedRegistryFile> registryFiles;
  for (const std::string& path : ListRegistryFiles(registryFolder)) {
    PlannedRegistryFile file;
    file.Path = path;
    if (!ReadRegistryFile(path, file.Entries)) {
      notes_.push_back("无法读取注册表文件：" + path);
      continue;
    }
    registryFiles.push_back(std::move(file));
  }

  RestorePlan plan;
  plan.Journal.PackageFolder = content_.Directory();
  plan.Journal.Machine = CurrentMachineName();
  PlanRegistry(content_, registryFiles, plan);
  // With work left by an earlier clean-up, the journal stays where that
  // work and its old copies are.
  if (NotesNoChange(left_)) {
    const DWORD chosen = ChooseJournalPlace(launcherFolder_, place_);
    if (chosen != ERROR_SUCCESS && options_.CleanUp) return Refuse(chosen);
  }
  const std::vector<SystemFileCopy> copies = ListSystemFileCopies(launcherFolder_);
  const KnownFolderCopies knownFolderCopies =
      ListKnownFolderCopies(launcherFolder_, options_.KnownFolderPaths);
  if (options_.CleanUp) {
    PlanSystemFiles(copies, place_.BackupFolder(), plan);
  } else {
    plan.Files = copies;
  }
  // Without a clean-up the known folders' files are still noted: saving the
  // settings needs to know which files are the package's.
  PlanKnownFolderFiles(knownFolderCopies, options_.CleanUp ? place_.BackupFolder() : std::string(), plan);
  journal_ = plan.Journal;
  if (options_.CleanUp) {
    TakeOver(journal_, left_);
    const DWORD written = WriteJournal(place_, journal_);
    if (written != ERROR_SUCCESS) {
      RemoveBackups(plan.Journal.Files, {});
      return Refuse(written);
    }
    journalOnDisk_ = true;
  }
  for (const std::string& skipped : knownFolderCopies.Skipped) {
    notes_.push_back("本机没有对应的文件夹，未复制：" + skipped);
  }
  notes_.insert(notes_.end(), plan.Uncovered.begin(), plan.Uncovered.end());

  // Before the copies: the known folders' files go out with the paths
  // rewritten, and the save-back compares them with the rewritten copies.
  const FileRelocationResult relocated = RelocatePackageFiles(launcherFolder_);
  notes_.insert(notes_.end(), relocated.Notes.begin(), relocated.Notes.end());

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
    notes_.push_back("未能写入：" + RecordText(record) + ErrorCodeText(static_cast<unsigned long>(failure.Error)));
  }

  RegistryRestoreOutcome imports;
  std::vector<std::string> failedImports;
  ImportRegistryFiles(registryFolder, imports, &failedImports);
  for (const std::string& path : failedImports) notes_.push_back("注册表文件未能导入：" + path);
  if (imports.FilesFailed > 0) restoreComplete_ = false;

  CopyFilesIn(plan);
  LoadFonts();

  journal_.State = JournalState::Restored;
  if (journalOnDisk_) journalOnDisk_ = WriteJournal(place_, journal_) == ERROR_SUCCESS;
  WriteLog();
  return true;
}

// Nothing has been changed, and nothing may be: without its journal the
// clean-up could not put the machine back.
bool TrackedRestore::Refuse(unsigned long error) {
  refusal_ = "无法写入记录：" + place_.JournalPath() + ErrorCodeText(error);
  notes_.push_back(refusal_);
  journal_ = RestoreJournal();
  WriteLog();
  return false;
}

void TrackedRestore::CopyFilesIn(const RestorePlan& plan) {
  for (const SystemFileCopy& copy : plan.Files) {
    const unsigned long copied = CopyIn(copy.SystemFolder, copy.Source, copy.Target, std::string());
    if (copied != ERROR_SUCCESS) notes_.push_back("未能复制系统文件：" + copy.Target + ErrorCodeText(copied));
  }
  for (const KnownFolderFileCopy& copy : plan.KnownFolderFiles) {
    const unsigned long copied = CopyIn(copy.KnownFolder, copy.Source, copy.Target, copy.Package);
    if (copied == ERROR_SUCCESS) continue;
    notes_.push_back("未能复制文件：" + copy.Target + ErrorCodeText(copied));
    // What is on the machine there is not the package's file: saving it
    // back would put the machine's copy, or its absence, into the package.
    for (JournalFile& noted : journal_.Files) {
      if (noted.Target == copy.Target) noted.Package.clear();
    }
  }
}

// The package's fonts, for the logon session, from the package's own files:
// a font in the machine's Fonts folder would outlive the launch. Each is
// noted in the journal on disk before it is loaded, so that a launch cut
// short can be unloaded by the next one; one that cannot be noted is not
// loaded, one that does not load is a note and leaves the journal again.
void TrackedRestore::LoadFonts() {
  const std::vector<std::string> fonts = ListPackageFonts(launcherFolder_);
  if (fonts.empty()) return;
  const std::uint64_t session = CurrentLogonSession();
  const std::size_t first = journal_.Fonts.size();
  for (const std::string& font : fonts) journal_.Fonts.push_back({font, session});
  const unsigned long noted = SaveJournal();
  if (noted != ERROR_SUCCESS) {
    journal_.Fonts.resize(first);
    notes_.push_back("无法写入记录，字体未加载：" + place_.JournalPath() + ErrorCodeText(noted));
    return;
  }
  bool loaded = false;
  for (std::size_t index = first; index < journal_.Fonts.size();) {
    if (AddSessionFont(journal_.Fonts[index].Path)) {
      loaded = true;
      ++index;
      continue;
    }
    notes_.push_back("未能加载字体：" + journal_.Fonts[index].Path);
    journal_.Fonts.erase(journal_.Fonts.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (loaded) BroadcastFontChange();
}

// The fonts the journal notes are unloaded where they were loaded: in this
// logon session. One loaded in another session went with it (or is that
// session's to keep until it ends), and the entry is only dropped.
void TrackedRestore::UnloadFonts() {
  if (journal_.Fonts.empty()) return;
  const std::uint64_t session = CurrentLogonSession();
  bool removed = false;
  for (const JournalFont& font : journal_.Fonts) {
    if (font.LogonSession == session) removed = RemoveSessionFont(font.Path) || removed;
  }
  if (removed) BroadcastFontChange();
  journal_.Fonts.clear();
  SaveJournal();
}

// package: the file's place in the package, relative to the package
// folder; empty for a system file.
unsigned long TrackedRestore::CopyIn(const std::string& root, const std::string& source,
                                     const std::string& target, const std::string& package) {
  const unsigned long folders = MakeFoldersFor(root, target, package);
  if (folders != ERROR_SUCCESS) return folders;
  return CopyFileW(WidePath(source).c_str(), WidePath(target).c_str(), FALSE) ? ERROR_SUCCESS : GetLastError();
}

// Makes the folders target lacks below root (root itself included). The
// topmost one is noted in the journal on disk just before it is made, and
// noted as made right after, before anything goes into it: a launch cut
// short at any point leaves neither a folder it made unnoted nor one it
// did not make noted as its own (the clean-up removes a folder only noted
// as about to be made when it is empty). A folder that appears meanwhile,
// someone else's, is not taken for the restore's. The folders below the
// topmost go with it.
unsigned long TrackedRestore::MakeFoldersFor(const std::string& root, const std::string& target,
                                             const std::string& package) {
  std::string tried;
  for (;;) {
    const std::string missing = FirstMissingFolder(root, target);
    if (missing.empty()) return ERROR_SUCCESS;
    if (IsInCreatedFolder(journal_, missing)) {
      CreateDirectoryChain(target);
      return ERROR_SUCCESS;
    }
    if (missing == tried) return ERROR_ALREADY_EXISTS;  // made, yet still not there
    tried = missing;
    JournalFolder folder;
    folder.Target = missing;
    // The package path ends as the target does behind the folder.
    if (!package.empty()) folder.Package = package.substr(0, package.size() - (target.size() - missing.size()));
    journal_.CreatedFolders.push_back(folder);
    unsigned long error = SaveJournal();
    if (error != ERROR_SUCCESS) {
      journal_.CreatedFolders.pop_back();
      return error;
    }
    if (!CreateDirectoryW(WidePath(missing).c_str(), nullptr)) {
      error = GetLastError();
      journal_.CreatedFolders.pop_back();
      SaveJournal();
      if (error == ERROR_ALREADY_EXISTS) continue;
      return error;
    }
    journal_.CreatedFolders.back().Created = true;
    error = SaveJournal();
    if (error != ERROR_SUCCESS) {
      // Nothing may go into a folder the journal does not hold as made.
      RemoveDirectoryW(WidePath(missing).c_str());
      journal_.CreatedFolders.pop_back();
      return error;
    }
    CreateDirectoryChain(target);
    return ERROR_SUCCESS;
  }
}

// The journal on disk follows the one in memory while a clean-up is wanted.
unsigned long TrackedRestore::SaveJournal() {
  return journalOnDisk_ ? WriteJournal(place_, journal_) : ERROR_SUCCESS;
}

void TrackedRestore::Finish() {
  SaveAndClean();
  journal_ = RestoreJournal();
  journalOnDisk_ = false;
}

void TrackedRestore::SaveAndClean() {
  // The program has ended: nothing needs its fonts, and a loaded font holds
  // its file, and so the package's drive.
  UnloadFonts();
  if (options_.SaveSettings) {
    SaveFilesBack(launcherFolder_, journal_, notes_);
    // Only this launch's own restore knows when its program started.
    if (started_ != 0) ListFilesWrittenSince(launcherFolder_, started_, notes_);
    if (!load_.Usable()) {
      // Saving what could be read of a damaged file would lose the rest.
      notes_.push_back("注册表内容文件无法完整读取，设置未保存");
    } else {
      const DWORD saved = SaveSettingsBack(launcherFolder_, content_, journal_, notes_);
      if (saved != ERROR_SUCCESS) {
        notes_.push_back("设置未能保存：" + ContentFilePath(launcherFolder_) + ErrorCodeText(saved));
      }
    }
  }
  if (options_.CleanUp) {
    journal_.State = JournalState::Cleaning;
    if (journalOnDisk_) WriteJournal(place_, journal_);
    KeepForNextLaunch(CleanFromJournal(journal_, place_.BackupFolder(), notes_));
  }
  WriteLog();
}

// The journal shrinks to what the clean-up could not put back (the log
// names each), and only the old copies those entries need stay. Nothing
// left: the journal and the copies go.
void TrackedRestore::KeepForNextLaunch(RestoreJournal left) {
  left_ = RestoreJournal();
  if (NotesNoChange(left)) {
    RemoveJournal(place_);
    return;
  }
  left.Unwritten.clear();
  const DWORD written = WriteJournal(place_, left);
  if (written == ERROR_SUCCESS) {
    RemoveBackups(journal_.Files, left.Files);
  } else {
    // The journal on disk still notes everything, and every old copy stays.
    notes_.push_back("无法写入记录：" + place_.JournalPath() + ErrorCodeText(written));
  }
  notes_.push_back("未能恢复的项目仍在记录中，下次启动时重试：" + place_.JournalPath());
  left_ = std::move(left);
}

// Deletes the old copies of files that kept does not name.
void TrackedRestore::RemoveBackups(const std::vector<JournalFile>& files, const std::vector<JournalFile>& kept) {
  const std::string folder = place_.BackupFolder();
  for (const JournalFile& file : files) {
    if (file.Backup.empty()) continue;
    const bool needed = std::any_of(kept.begin(), kept.end(),
                                    [&](const JournalFile& other) { return other.Backup == file.Backup; });
    if (!needed) DeleteFileW(WidePath(CombinePath(folder, file.Backup)).c_str());
  }
  RemoveDirectoryW(WidePath(folder).c_str());  // only when nothing is left in it
}

void TrackedRestore::AddNote(const std::string& line) {
  notes_.push_back(line);
  WriteLog();
}

void TrackedRestore::WriteLog() { WriteJournalLog(place_, notes_); }
