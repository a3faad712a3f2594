#include "JournalStore.h"

#include <shlobj.h>

#include <cstdio>

#include "AtomicFile.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "UnicodeText.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

std::string PackageFolderOf(const std::string& launcherFolder) {
  std::string folder = launcherFolder;
  mbcs::TrimTrailingBackslashes(folder);
  return folder;
}

// ERROR_SUCCESS when a file can be made in folder, otherwise why not.
DWORD CanMakeFileIn(const std::string& folder) {
  const std::string probe = CombinePath(folder, std::string(package::kJournalFileName) + ".probe");
  UniqueFile file(CreateFileW(WidePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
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

// The log's text as UTF-8, from either of its forms.
std::string LogText(const std::vector<unsigned char>& bytes) {
  std::string marked;
  if (text::TextAfterByteOrderMark(bytes.data(), bytes.size(), marked)) return marked;
  return SystemCodePage().ToUtf8(std::string(bytes.begin(), bytes.end()));
}

// The log in the system code page when every character has a place there
// (what Notepad of that machine, and the earlier launchers, expect), else
// in UTF-16 with its byte-order mark, so that no name in it is lost.
std::vector<unsigned char> LogBytes(const std::string& utf8) {
  std::string codePage;
  if (SystemCodePage().FromUtf8(utf8, codePage)) return std::vector<unsigned char>(codePage.begin(), codePage.end());
  return text::Utf16LeWithByteOrderMark(utf8);
}

}  // namespace

std::string JournalPlace::JournalPath() const { return CombinePath(Folder, package::kJournalFileName); }
std::string JournalPlace::BackupFolder() const {
  return CombinePath(Folder, package::kJournalBackupFolder);
}
std::string JournalPlace::LogPath() const { return CombinePath(Folder, package::kJournalLogFileName); }

std::string PerUserJournalFolder(const std::string& launcherFolder) {
  wchar_t base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base))) {
    return std::string();
  }
  return CombinePath(CombinePath(Utf8(base), "Quillan\\Navolet"),
                     FolderFingerprint(launcherFolder, SystemCodePage()));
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
  // A journal an earlier launcher left was written on this machine, in its
  // code page.
  return ParseJournal(bytes.data(), bytes.size(), journal, SystemCodePage()) ? JournalReadStatus::Read
                                                                             : JournalReadStatus::Damaged;
}

void RemoveJournal(const JournalPlace& place) {
  DeleteFileW(WidePath(place.JournalPath()).c_str());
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
    if (hasBackups && !MoveFileW(WidePath(backups).c_str(), WidePath(backupsAside).c_str())) return std::string();
    if (MoveFileW(WidePath(journal).c_str(), WidePath(journalAside).c_str())) return journalAside;
    if (hasBackups) MoveFileW(WidePath(backupsAside).c_str(), WidePath(backups).c_str());
    return std::string();
  }
  return std::string();
}

DWORD WriteJournalLog(const JournalPlace& place, const std::vector<std::string>& lines, bool append) {
  const std::string path = place.LogPath();
  if (lines.empty()) {
    if (!append) DeleteFileW(WidePath(path).c_str());
    return ERROR_SUCCESS;
  }
  std::string text;
  if (append) text = ReadJournalLog(place);
  if (text.empty()) text = DatedHeader() + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  const std::vector<unsigned char> bytes = LogBytes(text);
  return WriteFileAtomically(path, bytes.data(), bytes.size());
}

std::string ReadJournalLog(const JournalPlace& place) {
  std::vector<unsigned char> bytes;
  if (ReadWholeFile(place.LogPath(), bytes).Status != FileReadStatus::Read) return std::string();
  return LogText(bytes);
}
