#include "JournalStore.h"

#include <shlobj.h>

#include <cstdio>

#include "AtomicFile.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "UniqueHandle.h"

namespace {

std::string PackageFolderOf(const std::string& launcherFolder) {
  std::string folder = launcherFolder;
  mbcs::TrimTrailingBackslashes(folder);
  return folder;
}

// ERROR_SUCCESS when a file can be made in folder, otherwise why not.
DWORD CanMakeFileIn(const std::string& folder) {
  const std::string probe = CombinePath(folder, std::string(package::kJournalFileName) + ".probe");
  if (probe.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  UniqueFile file(CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return file.Valid() ? ERROR_SUCCESS : GetLastError();
}

// ".bad", ".bad2", ".bad3" ...
std::string AsideSuffix(int attempt) {
  return attempt == 1 ? std::string(".bad") : ".bad" + std::to_string(attempt);
}

std::string DatedHeader() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[64];
  std::snprintf(text, sizeof text, "Navolet %04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond);
  return text;
}

}  // namespace

std::string JournalPlace::JournalPath() const { return CombinePath(Folder, package::kJournalFileName); }
std::string JournalPlace::BackupFolder() const {
  return CombinePath(Folder, package::kJournalBackupFolder);
}
std::string JournalPlace::LogPath() const { return CombinePath(Folder, package::kJournalLogFileName); }

std::string PerUserJournalFolder(const std::string& launcherFolder) {
  char base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base))) {
    return std::string();
  }
  return CombinePath(CombinePath(base, "Quillan\\Navolet"), FolderFingerprint(launcherFolder));
}

std::vector<JournalPlace> JournalPlaces(const std::string& launcherFolder) {
  std::vector<JournalPlace> places{JournalPlace{PackageFolderOf(launcherFolder)}};
  const std::string perUser = PerUserJournalFolder(launcherFolder);
  if (!perUser.empty()) places.push_back(JournalPlace{perUser});
  return places;
}

DWORD ChooseJournalPlace(const std::string& launcherFolder, JournalPlace& place) {
  DWORD error = ERROR_PATH_NOT_FOUND;
  for (const JournalPlace& candidate : JournalPlaces(launcherFolder)) {
    place = candidate;
    if (PathExists(candidate.JournalPath())) {
      error = ERROR_ALREADY_EXISTS;
      continue;
    }
    if (!IsDirectory(candidate.Folder)) CreateDirectoryChain(candidate.Folder + "\\");
    error = CanMakeFileIn(candidate.Folder);
    if (error != ERROR_SUCCESS) continue;
    // Copies made for a journal that was never written (a launch cut short
    // while it planned): the machine was not changed, nothing needs them.
    DeleteFolderTree(candidate.BackupFolder());
    return ERROR_SUCCESS;
  }
  return error;
}

DWORD WriteJournal(const JournalPlace& place, const RestoreJournal& journal) {
  const std::vector<unsigned char> bytes = SerializeJournal(journal);
  return WriteFileAtomically(place.JournalPath(), bytes.data(), bytes.size());
}

JournalReadStatus ReadJournal(const JournalPlace& place, RestoreJournal& journal) {
  std::vector<unsigned char> bytes;
  const FileReadResult read = ReadWholeFile(place.JournalPath(), bytes);
  if (read.Status == FileReadStatus::Missing) return JournalReadStatus::Missing;
  if (read.Status != FileReadStatus::Read) return JournalReadStatus::Damaged;
  return ParseJournal(bytes.data(), bytes.size(), journal) ? JournalReadStatus::Read
                                                           : JournalReadStatus::Damaged;
}

void RemoveJournal(const JournalPlace& place) {
  DeleteFileA(place.JournalPath().c_str());
  DeleteFolderTree(place.BackupFolder());
}

std::string SetDamagedJournalAside(const JournalPlace& place) {
  const std::string journal = place.JournalPath();
  const std::string backups = place.BackupFolder();
  const bool hasBackups = PathExists(backups);
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string journalAside = journal + AsideSuffix(attempt);
    const std::string backupsAside = backups + AsideSuffix(attempt);
    if (PathExists(journalAside) || PathExists(backupsAside)) continue;
    // The old copies first: a journal moved without them would leave them
    // to be taken for copies nobody needs.
    if (hasBackups && !MoveFileA(backups.c_str(), backupsAside.c_str())) return std::string();
    if (MoveFileA(journal.c_str(), journalAside.c_str())) return journalAside;
    if (hasBackups) MoveFileA(backupsAside.c_str(), backups.c_str());
    return std::string();
  }
  return std::string();
}

DWORD WriteJournalLog(const JournalPlace& place, const std::vector<std::string>& lines, bool append) {
  const std::string path = place.LogPath();
  if (lines.empty()) {
    if (!append) DeleteFileA(path.c_str());
    return ERROR_SUCCESS;
  }
  std::string text;
  std::vector<unsigned char> existing;
  if (append && ReadWholeFile(path, existing).Status == FileReadStatus::Read) {
    text.assign(existing.begin(), existing.end());
  }
  if (text.empty()) text = DatedHeader() + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return WriteFileAtomically(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
