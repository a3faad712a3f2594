#include "CleanUp.h"

#include <windows.h>

#include <cstdio>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PathJoin.h"
#include "RegistryAccess.h"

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

void PutValueBack(const JournalValue& value, std::vector<std::string>& notes) {
  if (IsAsNoted(value)) return;
  RegistryKey key;
  LONG result = ERROR_SUCCESS;
  if (value.Existed) {
    // The key was there before, so it is made again if it went.
    result = CreateRestoreKey(value.RootKey, value.SubKey, KEY_SET_VALUE, REG_OPTION_NON_VOLATILE, key);
    if (result == ERROR_SUCCESS) {
      result = RegSetValueExA(key.Get(), value.ValueName.c_str(), 0, value.ValueType,
                              value.Data.empty() ? nullptr : value.Data.data(),
                              static_cast<DWORD>(value.Data.size()));
    }
  } else {
    result = OpenRestoreKey(value.RootKey, value.SubKey, KEY_SET_VALUE, key);
    if (result == ERROR_SUCCESS) result = RegDeleteValueA(key.Get(), value.ValueName.c_str());
    if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
  }
  if (result != ERROR_SUCCESS) {
    notes.push_back("未能恢复：" + RegistryValueText(value.RootKey, value.SubKey, value.ValueName) +
                    ErrorCodeText(static_cast<DWORD>(result)));
  }
}

void EmptyKey(const JournalKey& emptied, std::vector<std::string>& notes) {
  RegistryKey key;
  LONG result = OpenRestoreKey(emptied.RootKey, emptied.SubKey, KEY_QUERY_VALUE | KEY_SET_VALUE, key);
  if (result == ERROR_FILE_NOT_FOUND) return;
  std::vector<std::string> names;
  std::string name;
  for (DWORD index = 0; result == ERROR_SUCCESS && key.EnumValueName(index, name) == ERROR_SUCCESS; ++index) {
    names.push_back(name);
  }
  for (const std::string& value : names) {
    if (result == ERROR_SUCCESS) result = RegDeleteValueA(key.Get(), value.c_str());
  }
  if (result != ERROR_SUCCESS) {
    notes.push_back("未能恢复：" + RegistryLocationText(emptied.RootKey, emptied.SubKey) +
                    ErrorCodeText(static_cast<DWORD>(result)));
  }
}

// Deletes a file the restore added, or an entry of a folder it created;
// true when it is gone. What is still in use goes at the next restart: a
// folder is scheduled after what was scheduled inside it, and the system
// carries the list out in order.
bool RemoveAddedEntry(const std::string& path, bool isFolder, std::vector<std::string>& notes) {
  if (!isFolder) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (isFolder ? RemoveDirectoryA(path.c_str()) : DeleteFileA(path.c_str())) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  const bool waits = IsInUse(error) || (isFolder && error == ERROR_DIR_NOT_EMPTY);
  if (waits && MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    notes.push_back((isFolder ? "文件夹正在使用，重启后删除：" : "文件正在使用，重启后删除：") + path);
    return false;
  }
  notes.push_back("未能删除：" + path + ErrorCodeText(error));
  return false;
}

void PutFileBack(const std::string& target, const std::string& backup, std::vector<std::string>& notes) {
  if (CopyFileA(backup.c_str(), target.c_str(), FALSE)) return;
  const DWORD error = GetLastError();
  if (IsInUse(error)) {
    // The old copy waits beside the file and takes its place at restart.
    const std::string waiting = target + ".navolet";
    if (CopyFileA(backup.c_str(), waiting.c_str(), FALSE) &&
        MoveFileExA(waiting.c_str(), target.c_str(),
                    MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
      notes.push_back("文件正在使用，重启后恢复：" + target);
      return;
    }
    DeleteFileA(waiting.c_str());
  }
  notes.push_back("未能恢复：" + target + ErrorCodeText(error));
}

// A file inside a folder the restore created goes with that folder.
bool IsInCreatedFolder(const std::string& target, const RestoreJournal& journal) {
  for (const JournalFolder& folder : journal.CreatedFolders) {
    const std::string prefix = folder.Target + "\\";
    if (mbcs::StartsWithNoCase(target, prefix)) return true;
  }
  return false;
}

}  // namespace

void CleanFromJournal(const RestoreJournal& journal, const std::string& backupFolder,
                      std::vector<std::string>& notes) {
  for (const JournalKey& key : journal.CreatedKeys) {
    const LONG result = DeleteRestoreKeyTree(key.RootKey, key.SubKey);
    if (result != ERROR_SUCCESS) {
      notes.push_back("未能删除：" + RegistryLocationText(key.RootKey, key.SubKey) +
                      ErrorCodeText(static_cast<DWORD>(result)));
    }
  }
  for (const JournalKey& removed : journal.RemovedKeys) {
    RegistryKey key;
    if (OpenRestoreKey(removed.RootKey, removed.SubKey, KEY_QUERY_VALUE, key) == ERROR_SUCCESS) continue;
    const LONG result =
        CreateRestoreKey(removed.RootKey, removed.SubKey, KEY_QUERY_VALUE, REG_OPTION_NON_VOLATILE, key);
    if (result != ERROR_SUCCESS) {
      notes.push_back("未能恢复：" + RegistryLocationText(removed.RootKey, removed.SubKey) +
                      ErrorCodeText(static_cast<DWORD>(result)));
    }
  }
  for (const JournalKey& emptied : journal.EmptiedKeys) EmptyKey(emptied, notes);
  for (const JournalValue& value : journal.Values) PutValueBack(value, notes);
  for (const JournalFile& file : journal.Files) {
    if (file.Backup.empty()) {
      if (!IsInCreatedFolder(file.Target, journal)) RemoveAddedEntry(file.Target, false, notes);
    } else {
      PutFileBack(file.Target, CombinePath(backupFolder, file.Backup), notes);
    }
  }
  for (const JournalFolder& folder : journal.CreatedFolders) {
    DeleteFolderTree(folder.Target, [&notes](const std::string& path, bool isFolder) {
      return RemoveAddedEntry(path, isFolder, notes);
    });
  }
}
