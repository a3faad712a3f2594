#include "FileSettingsSave.h"

#include <windows.h>

#include <unordered_set>

#include "AtomicFile.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "PathJoin.h"
#include "RegistryAccess.h"
#include "WideText.h"

namespace {

// Writes the machine's copy of a file over the package's when the two
// differ (a package copy that is missing differs).
void StoreIfChanged(const std::string& machinePath, const std::string& packagePath,
                    std::vector<std::string>& notes) {
  std::vector<unsigned char> now;
  const FileReadResult read = ReadWholeFile(machinePath, now);
  if (read.Status != FileReadStatus::Read) {
    notes.push_back("未能读取，未保存：" + machinePath + ErrorCodeText(read.Error));
    return;
  }
  std::vector<unsigned char> stored;
  if (ReadWholeFile(packagePath, stored).Status == FileReadStatus::Read && stored == now) return;
  CreateDirectoryChain(packagePath);
  const DWORD written = WriteFileAtomically(packagePath, now.data(), now.size());
  if (written != ERROR_SUCCESS) notes.push_back("未能保存文件：" + packagePath + ErrorCodeText(written));
}

// Whether a file that cannot be found was deleted: its folder is there and
// says it has no such file. A folder that cannot be reached (gone, a
// network folder offline, no right to look into it) says nothing about the
// file, which may well be there when the folder is back.
bool IsDeleted(const std::string& path, DWORD error) {
  if (error != ERROR_FILE_NOT_FOUND) return false;
  const std::size_t slash = mbcs::FindLastBackslash(path);
  return slash != std::string::npos && IsDirectory(path.substr(0, slash));
}

void SaveCopiedFile(const std::string& launcherFolder, const JournalFile& file,
                    std::vector<std::string>& notes) {
  const std::string packagePath = CombinePath(launcherFolder, file.Package);
  if (GetFileAttributesW(WidePath(file.Target).c_str()) != INVALID_FILE_ATTRIBUTES) {
    StoreIfChanged(file.Target, packagePath, notes);
    return;
  }
  const DWORD missing = GetLastError();
  if (!IsDeleted(file.Target, missing)) {
    notes.push_back("未能读取，未保存：" + file.Target + ErrorCodeText(missing));
    return;
  }
  if (DeleteFileW(WidePath(packagePath).c_str())) return;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
  notes.push_back("未能从程序包中删除：" + packagePath + ErrorCodeText(error));
}

}  // namespace

void SaveFilesBack(const std::string& launcherFolder, const RestoreJournal& journal,
                   std::vector<std::string>& notes) {
  std::unordered_set<std::string> copied;
  for (const JournalFile& file : journal.Files) {
    if (file.Package.empty()) continue;
    copied.insert(mbcs::ToLowerLatin(file.Target));
    SaveCopiedFile(launcherFolder, file, notes);
  }
  for (const JournalFolder& folder : journal.CreatedFolders) {
    // A folder of the system folders (no place in the package), or one
    // only about to be made: nothing in it is the program's.
    if (folder.Package.empty() || !folder.Created) continue;
    const std::string packageFolder = CombinePath(launcherFolder, folder.Package);
    ForEachFileBelow(folder.Target, [&](const std::string& path) {
      if (copied.count(mbcs::ToLowerLatin(path)) > 0) return;
      StoreIfChanged(path, packageFolder + path.substr(folder.Target.size()), notes);
    });
  }
}
