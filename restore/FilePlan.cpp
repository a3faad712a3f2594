#include "FilePlan.h"

#include <windows.h>

#include "FileSystem.h"
#include "PathJoin.h"
#include "RegistryAccess.h"
#include "WideText.h"

namespace {

// A name for an old copy that no copy in backupFolder has: it may still
// hold copies an earlier launch's clean-up could not put back.
std::string UnusedBackupName(const std::string& backupFolder, std::size_t from) {
  std::size_t number = from;
  while (PathExists(CombinePath(backupFolder, std::to_string(number)))) ++number;
  return std::to_string(number);
}

// Notes one file the restore copies in: added, or its old copy saved into
// backupFolder (made on first use). False when the file must not be
// copied: a folder is in its place, or its old copy cannot be saved.
bool NoteFileCopy(const std::string& target, const std::string& backupFolder, RestorePlan& plan,
                  JournalFile& noted) {
  noted.Target = target;
  const DWORD attributes = GetFileAttributesW(WidePath(target).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;  // the copy cannot replace a folder
  if (!IsDirectory(backupFolder)) CreateDirectoryChain(backupFolder + "\\");
  noted.Backup = UnusedBackupName(backupFolder, plan.Journal.Files.size() + 1);
  if (!CopyFileW(WidePath(target).c_str(), WidePath(CombinePath(backupFolder, noted.Backup)).c_str(), FALSE)) {
    plan.Uncovered.push_back("无法备份，未复制：" + target + ErrorCodeText(GetLastError()));
    return false;
  }
  return true;
}

}  // namespace

void PlanSystemFiles(const std::vector<SystemFileCopy>& copies, const std::string& backupFolder,
                     RestorePlan& plan) {
  for (const SystemFileCopy& copy : copies) {
    JournalFile noted;
    if (!NoteFileCopy(copy.Target, backupFolder, plan, noted)) continue;
    plan.Journal.Files.push_back(noted);
    plan.Files.push_back(copy);
  }
}

void PlanKnownFolderFiles(const KnownFolderCopies& copies, const std::string& backupFolder,
                          RestorePlan& plan) {
  for (const KnownFolderFileCopy& copy : copies.Files) {
    JournalFile noted;
    if (backupFolder.empty()) {
      noted.Target = copy.Target;
      if (IsDirectory(copy.Target)) continue;
    } else if (!NoteFileCopy(copy.Target, backupFolder, plan, noted)) {
      continue;
    }
    noted.Package = copy.Package;
    plan.Journal.Files.push_back(noted);
    plan.KnownFolderFiles.push_back(copy);
  }
}
