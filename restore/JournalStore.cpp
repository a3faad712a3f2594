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

bool CanMakeFileIn(const std::string& folder) {
  const std::string probe = CombinePath(folder, std::string(package::kJournalFileName) + ".probe");
  if (probe.size() >= MAX_PATH) return false;
  UniqueFile file(CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return file.Valid();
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

bool FindJournal(const std::string& launcherFolder, JournalPlace& place) {
  for (const std::string& folder : {PackageFolderOf(launcherFolder), PerUserJournalFolder(launcherFolder)}) {
    if (folder.empty()) continue;
    JournalPlace candidate{folder};
    if (PathExists(candidate.JournalPath())) {
      place = candidate;
      return true;
    }
  }
  return false;
}

JournalPlace ChooseJournalPlace(const std::string& launcherFolder) {
  JournalPlace place{PackageFolderOf(launcherFolder)};
  if (!CanMakeFileIn(place.Folder)) {
    const std::string perUser = PerUserJournalFolder(launcherFolder);
    if (!perUser.empty()) {
      CreateDirectoryChain(perUser + "\\");
      place.Folder = perUser;
    }
  }
  DeleteFolderTree(place.BackupFolder());
  return place;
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

void SetDamagedJournalAside(const JournalPlace& place) {
  const std::string aside = place.JournalPath() + ".bad";
  MoveFileExA(place.JournalPath().c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING);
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
