#include "CleanUp.h"

#include <windows.h>

#include <cstdio>

#include "FileSystem.h"
#include "PathJoin.h"
#include "RegistryAccess.h"
#include "WideText.h"

namespace {

bool IsInUse(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
}

// True when the value is as the journal says it was: nothing to write
// (a value the restore could not change, or a clean-up done before).
bool IsAsNoted(const JournalValue& value) {
  RegistryKey key;
  const LONG opened = OpenRestoreKey(value.RootKey, value.SubKey, KEY_QUERY_VALUE, key);
  if (opened == ERROR_FILE_NOT_FOUND) return !value.Existed;
  if (opened != ERROR_SUCCESS) return false;
  DWORD type = 0;
  std::vector<unsigned char> data;
  const LONG read = key.QueryValue(value.ValueName, type, data);
  if (read == ERROR_FILE_NOT_FOUND) return !value.Existed;
  return read == ERROR_SUCCESS && value.Existed && type == value.ValueType && data == value.Data;
}

// True when the value is as noted now.
bool PutValueBack(const JournalValue& value, std::vector<std::string>& notes) {
  if (IsAsNoted(value)) return true;
  RegistryKey key;
  LONG result = ERROR_SUCCESS;
  if (value.Existed) {
    // The key was there before, so it is made again if it went.
    result = CreateRestoreKey(value.RootKey, value.SubKey, KEY_SET_VALUE, REG_OPTION_NON_VOLATILE, key);
    if (result == ERROR_SUCCESS) result = key.SetValue(value.ValueName, value.ValueType, value.Data);
  } else {
    result = OpenRestoreKey(value.RootKey, value.SubKey, KEY_SET_VALUE, key);
    if (result == ERROR_SUCCESS) result = RegDeleteValueW(key.Get(), Wide(value.ValueName).c_str());
    if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
  }
  if (result == ERROR_SUCCESS) return true;
  notes.push_back("未能恢复：" + RegistryValueText(value.RootKey, value.SubKey, value.ValueName) +
                  ErrorCodeText(static_cast<DWORD>(result)));
  return false;
}

// True when the key holds no value now (or is gone).
bool EmptyKey(const JournalKey& emptied, std::vector<std::string>& notes) {
  RegistryKey key;
  LONG result = OpenRestoreKey(emptied.RootKey, emptied.SubKey, KEY_QUERY_VALUE | KEY_SET_VALUE, key);
  if (result == ERROR_FILE_NOT_FOUND) return true;
  std::vector<std::string> names;
  std::string name;
  for (DWORD index = 0; result == ERROR_SUCCESS && key.EnumValueName(index, name) == ERROR_SUCCESS; ++index) {
    names.push_back(name);
  }
  for (const std::string& value : names) {
    if (result == ERROR_SUCCESS) result = RegDeleteValueW(key.Get(), Wide(value).c_str());
  }
  if (result == ERROR_SUCCESS) return true;
  notes.push_back("未能恢复：" + RegistryLocationText(emptied.RootKey, emptied.SubKey) +
                  ErrorCodeText(static_cast<DWORD>(result)));
  return false;
}

// True when the key is there again.
bool MakeKeyAgain(const JournalKey& removed, std::vector<std::string>& notes) {
  RegistryKey key;
  if (OpenRestoreKey(removed.RootKey, removed.SubKey, KEY_QUERY_VALUE, key) == ERROR_SUCCESS) return true;
  const LONG result =
      CreateRestoreKey(removed.RootKey, removed.SubKey, KEY_QUERY_VALUE, REG_OPTION_NON_VOLATILE, key);
  if (result == ERROR_SUCCESS) return true;
  notes.push_back("未能恢复：" + RegistryLocationText(removed.RootKey, removed.SubKey) +
                  ErrorCodeText(static_cast<DWORD>(result)));
  return false;
}

bool DeleteCreatedKey(const JournalKey& created, std::vector<std::string>& notes) {
  const LONG result = DeleteRestoreKeyTree(created.RootKey, created.SubKey);
  if (result == ERROR_SUCCESS) return true;
  notes.push_back("未能删除：" + RegistryLocationText(created.RootKey, created.SubKey) +
                  ErrorCodeText(static_cast<DWORD>(result)));
  return false;
}

enum class Removal { Gone, AtRestart, Failed };

// Deletes a file the restore added, or an entry of a folder it created.
// What is still in use goes at the next restart: a folder is scheduled
// after what was scheduled inside it, and the system carries the list out
// in order.
Removal RemoveAddedEntry(const std::string& path, bool isFolder, std::vector<std::string>& notes) {
  const std::wstring widePath = WidePath(path);
  if (!isFolder) SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (isFolder ? RemoveDirectoryW(widePath.c_str()) : DeleteFileW(widePath.c_str())) return Removal::Gone;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Removal::Gone;
  const bool waits = IsInUse(error) || (isFolder && error == ERROR_DIR_NOT_EMPTY);
  if (waits && MoveFileExW(widePath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    notes.push_back((isFolder ? "文件夹正在使用，重启后删除：" : "文件正在使用，重启后删除：") + path);
    return Removal::AtRestart;
  }
  notes.push_back("未能删除：" + path + ErrorCodeText(error));
  return Removal::Failed;
}

// False when neither the old copy is back nor scheduled to come back.
bool PutFileBack(const std::string& target, const std::string& backup, std::vector<std::string>& notes) {
  const std::wstring wideBackup = WidePath(backup);
  const std::wstring wideTarget = WidePath(target);
  if (CopyFileW(wideBackup.c_str(), wideTarget.c_str(), FALSE)) return true;
  const DWORD error = GetLastError();
  if (IsInUse(error)) {
    // The old copy waits beside the file and takes its place at restart.
    const std::wstring waiting = WidePath(target + ".navolet");
    if (CopyFileW(wideBackup.c_str(), waiting.c_str(), FALSE) &&
        MoveFileExW(waiting.c_str(), wideTarget.c_str(),
                    MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
      notes.push_back("文件正在使用，重启后恢复：" + target);
      return true;
    }
    DeleteFileW(waiting.c_str());
  }
  notes.push_back("未能恢复：" + target + ErrorCodeText(error));
  return false;
}

bool TakeFileAway(const JournalFile& file, const RestoreJournal& journal, const std::string& backupFolder,
                  std::vector<std::string>& notes) {
  if (!file.Backup.empty()) return PutFileBack(file.Target, CombinePath(backupFolder, file.Backup), notes);
  // A file inside a folder the restore created goes with that folder.
  if (IsInCreatedFolder(journal, file.Target)) return true;
  return RemoveAddedEntry(file.Target, false, notes) != Removal::Failed;
}

// True when the folder is gone, or goes at the next restart, or (one only
// noted as about to be made) is not the restore's to take away.
bool DeleteCreatedFolder(const JournalFolder& folder, std::vector<std::string>& notes) {
  if (!folder.Created) {
    // Made by the restore it is empty: the launch was cut short before
    // anything went into it. With something in it, it is someone else's.
    if (RemoveDirectoryW(WidePath(folder.Target).c_str())) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIR_NOT_EMPTY) {
      return true;
    }
    notes.push_back("未能删除：" + folder.Target + ErrorCodeText(error));
    return false;
  }
  bool failed = false;
  DeleteFolderTree(folder.Target, [&notes, &failed](const std::string& path, bool isFolder) {
    const Removal removal = RemoveAddedEntry(path, isFolder, notes);
    if (removal == Removal::Failed) failed = true;
    return removal == Removal::Gone;
  });
  return !failed;
}

}  // namespace

RestoreJournal CleanFromJournal(const RestoreJournal& journal, const std::string& backupFolder,
                                std::vector<std::string>& notes) {
  RestoreJournal left;
  left.State = journal.State;
  left.PackageFolder = journal.PackageFolder;
  left.Machine = journal.Machine;
  for (const JournalKey& key : journal.CreatedKeys) {
    if (!DeleteCreatedKey(key, notes)) left.CreatedKeys.push_back(key);
  }
  for (const JournalKey& removed : journal.RemovedKeys) {
    if (!MakeKeyAgain(removed, notes)) left.RemovedKeys.push_back(removed);
  }
  for (const JournalKey& emptied : journal.EmptiedKeys) {
    if (!EmptyKey(emptied, notes)) left.EmptiedKeys.push_back(emptied);
  }
  for (const JournalValue& value : journal.Values) {
    if (!PutValueBack(value, notes)) left.Values.push_back(value);
  }
  for (const JournalFile& file : journal.Files) {
    if (!TakeFileAway(file, journal, backupFolder, notes)) left.Files.push_back(file);
  }
  for (const JournalFolder& folder : journal.CreatedFolders) {
    if (!DeleteCreatedFolder(folder, notes)) left.CreatedFolders.push_back(folder);
  }
  return left;
}
