/*
 * Builds, from the live registry, the records to save back into a package's content file, and
 * writes them only when they differ from what the file holds. ReadSettingsBack walks the package's
 * records in order, using the journal's created keys and unwritten records. For each record it
 * either keeps the record as packaged, saves a whole created tree, or reads one key or value
 * again. SettingsReader does the registry reads and turns the launcher folder back into
 * placeholders in each value it adds. SaveSettingsBack compares the result with the stored file
 * record by record before writing.
 */
#include "SettingsSave.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "ContentFileStore.h"
#include "InstallDirPlaceholder.h"
#include "MbcsText.h"
#include "RegistryAccess.h"
#include "WideText.h"

namespace {

// True when subKey is key or lies below it, at a component boundary.
bool IsAtOrBelow(const std::string& subKey, const std::string& key) {
  // A case-insensitive prefix test, then a boundary check. With key "Software\App", both
  // "Software\App" and "Software\App\Sub" match, but "Software\AppX" does not. An empty key
  // matches any subKey.
  if (subKey.size() < key.size() || mbcs::CompareNoCase(subKey.substr(0, key.size()), key) != 0) {
    return false;
  }
  return subKey.size() == key.size() ||
         (subKey[key.size()] == '\\' && mbcs::FindNextBackslash(subKey, key.size()) == key.size()) ||
         key.empty();
}

bool IsBelowAny(std::uint32_t rootKey, const std::string& subKey, const std::vector<JournalKey>& keys) {
  for (const JournalKey& key : keys) {
    if (key.RootKey == rootKey && IsAtOrBelow(subKey, key.SubKey)) return true;
  }
  return false;
}

class SettingsReader {
 public:
  SettingsReader(const ContentRegFile& package, ContentRegFile& saved, std::vector<std::string>& notes)
      : spellings_(SpellingsOf(package.Directory(), package.ShortDirectory())), saved_(saved), notes_(notes) {}

  // Copies a record as the package has it; only value records carry data to turn back into
  // placeholders.
  void Keep(const ContentReg& record) {
    auto copy = std::make_unique<ContentReg>(record);
    if (copy->Kind == ContentKindValue) PutPlaceholder(*copy);
    saved_.AddRecord(std::move(copy));
  }

  void AddKey(std::uint32_t rootKey, const std::string& subKey) {
    auto record = std::make_unique<ContentReg>();
    record->Kind = ContentKindKey;
    record->RootKey = rootKey;
    record->SubKey = subKey;
    saved_.AddRecord(std::move(record));
  }

  void AddValue(std::uint32_t rootKey, const std::string& subKey, const std::string& name,
                DWORD type, std::vector<unsigned char> data) {
    auto record = std::make_unique<ContentReg>();
    record->Kind = ContentKindValue;
    record->RootKey = rootKey;
    record->SubKey = subKey;
    record->ValueName = name;
    record->ValueType = type;
    record->Data = std::move(data);
    PutPlaceholder(*record);
    saved_.AddRecord(std::move(record));
  }

  // The key and everything below it, as it is now. ERROR_FILE_NOT_FOUND
  // when the key is gone.
  LONG SaveTree(std::uint32_t rootKey, const std::string& subKey) {
    RegistryKey key;
    const LONG opened = OpenRestoreKey(rootKey, subKey, KEY_READ, key);
    if (opened != ERROR_SUCCESS) return opened;
    AddKey(rootKey, subKey);
    std::string name;
    // Values are enumerated until the first call that does not succeed. A value that is listed but
    // cannot be queried is left out and noted.
    for (DWORD index = 0; key.EnumValueName(index, name) == ERROR_SUCCESS; ++index) {
      DWORD type = 0;
      std::vector<unsigned char> data;
      const LONG read = key.QueryValue(name, type, data);
      if (read == ERROR_SUCCESS) {
        AddValue(rootKey, subKey, name, type, std::move(data));
      } else {
        notes_.push_back("未能读取设置：" + RegistryValueText(rootKey, subKey, name) + ErrorCodeText(read));
      }
    }
    // All subkey names are gathered and the key is closed before any subtree is read, so no handle
    // stays open during the recursion.
    std::vector<std::string> subkeys;
    for (DWORD index = 0; key.EnumSubkeyName(index, name) == ERROR_SUCCESS; ++index) {
      subkeys.push_back(name);
    }
    key.Close();
    for (const std::string& child : subkeys) {
      const std::string path = subKey + "\\" + child;
      const LONG saved = SaveTree(rootKey, path);
      // A child that is gone between listing and opening (ERROR_FILE_NOT_FOUND) is dropped
      // silently. Any other failure is noted, and the parent tree still counts as saved.
      if (saved != ERROR_SUCCESS && saved != ERROR_FILE_NOT_FOUND) {
        notes_.push_back("未能读取设置：" + RegistryLocationText(rootKey, path) + ErrorCodeText(saved));
      }
    }
    return ERROR_SUCCESS;
  }

  // One record as it is now; ERROR_FILE_NOT_FOUND when the program
  // deleted it.
  LONG SaveRecord(const ContentReg& record) {
    RegistryKey key;
    const LONG opened = OpenRestoreKey(record.RootKey, record.SubKey, KEY_QUERY_VALUE, key);
    if (opened != ERROR_SUCCESS) return opened;
    // A key record needs only its key to open; no value is read.
    if (record.Kind == ContentKindKey) {
      AddKey(record.RootKey, record.SubKey);
      return ERROR_SUCCESS;
    }
    DWORD type = 0;
    std::vector<unsigned char> data;
    const LONG read = key.QueryValue(record.ValueName, type, data);
    if (read == ERROR_SUCCESS) AddValue(record.RootKey, record.SubKey, record.ValueName, type, std::move(data));
    // ERROR_FILE_NOT_FOUND here means the value is gone, and the caller leaves the record out.
    return read;
  }

 private:
  // The launcher folder in string data, in each of its spellings, becomes
  // its placeholder again, as the capture stores it; the restore turns it
  // into the folder of the next launch.
  void PutPlaceholder(ContentReg& record) const {
    PutCIDirInData(record.ValueType, record.Data, spellings_, SystemCodePage());
    // The replacement can change the data's length, so DataSize is set from Data again.
    record.DataSize = static_cast<std::uint32_t>(record.Data.size());
  }

  const std::vector<FolderSpelling> spellings_;
  ContentRegFile& saved_;
  std::vector<std::string>& notes_;
};

// True when two files hold the same records, in the same order, whatever
// the form their files are in.
bool SameRecords(const ContentRegFile& a, const ContentRegFile& b) {
  // DataSize is not compared, since it follows Data. Order matters: the same records in another
  // order count as different, and the file is rewritten.
  if (a.Records().size() != b.Records().size()) return false;
  for (std::size_t i = 0; i < a.Records().size(); ++i) {
    const ContentReg& x = *a.Records()[i];
    const ContentReg& y = *b.Records()[i];
    if (x.Kind != y.Kind || x.RootKey != y.RootKey || x.SubKey != y.SubKey || x.ValueName != y.ValueName ||
        x.ValueType != y.ValueType || x.Data != y.Data) {
      return false;
    }
  }
  return true;
}

std::string RecordIdentity(std::uint32_t kind, std::uint32_t rootKey, const std::string& subKey,
                           const std::string& name) {
  // Joins the kind, the key's identity and the lowered value name, so a journal entry and a
  // package record match despite Latin letter case in the name.
  return std::to_string(kind) + RegistryKeyIdentity(rootKey, subKey) + "|" + mbcs::ToLowerLatin(name);
}

}  // namespace

void ReadSettingsBack(const ContentRegFile& package, const RestoreJournal& journal,
                      ContentRegFile& saved, std::vector<std::string>& notes) {
  SettingsReader reader(package, saved, notes);
  std::unordered_set<std::string> unwritten;
  for (const JournalRecord& record : journal.Unwritten) {
    unwritten.insert(RecordIdentity(record.Kind, record.RootKey, record.SubKey, record.ValueName));
  }
  // The package's keys that the restore created, topmost only: each is
  // saved whole where its key record stands.
  std::vector<JournalKey> trees;
  for (const auto& record : package.Records()) {
    if (record->Kind == ContentKindKey && IsBelowAny(record->RootKey, record->SubKey, journal.CreatedKeys)) {
      trees.push_back({record->RootKey, record->SubKey});
    }
  }
  std::vector<JournalKey> topmost;
  // A tree that lies below another, shorter tree is dropped. Two key records for the same key are
  // not below each other because the length test is strict, so both stay, and treesSaved then
  // saves that key once.
  for (const JournalKey& tree : trees) {
    bool below = false;
    for (const JournalKey& other : trees) {
      below = below || (&other != &tree && other.RootKey == tree.RootKey &&
                        other.SubKey.size() < tree.SubKey.size() && IsAtOrBelow(tree.SubKey, other.SubKey));
    }
    if (!below) topmost.push_back(tree);
  }
  std::unordered_set<std::string> treesSaved;
  for (const auto& pointer : package.Records()) {
    const ContentReg& record = *pointer;
    // Reading stops at the first record that is neither a key nor a value; that record and every
    // one after it are left out of saved.
    if (record.Kind != ContentKindKey && record.Kind != ContentKindValue) break;
    const std::string identity = RegistryKeyIdentity(record.RootKey, record.SubKey);
    // A record the restore could not write is kept as the package had it, before any tree save or
    // live read is tried.
    if (unwritten.count(RecordIdentity(record.Kind, record.RootKey, record.SubKey, record.ValueName))) {
      reader.Keep(record);
      continue;
    }
    LONG result = ERROR_SUCCESS;
    if (IsBelowAny(record.RootKey, record.SubKey, topmost)) {
      const bool isTreeRoot = record.Kind == ContentKindKey &&
                              std::any_of(topmost.begin(), topmost.end(), [&](const JournalKey& t) {
                                return RegistryKeyIdentity(t.RootKey, t.SubKey) == identity;
                              });
      // Records inside a created tree are skipped, except the first key record of its topmost key,
      // because that key's SaveTree reads everything below it.
      if (!isTreeRoot || !treesSaved.insert(identity).second) continue;
      result = reader.SaveTree(record.RootKey, record.SubKey);
    } else {
      result = reader.SaveRecord(record);
    }
    // ERROR_FILE_NOT_FOUND drops the record, since the program deleted it; any other failure keeps
    // the package's record so the setting is not lost.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
      notes.push_back("未能读取设置，保留原值：" +
                      (record.Kind == ContentKindValue
                           ? RegistryValueText(record.RootKey, record.SubKey, record.ValueName)
                           : RegistryLocationText(record.RootKey, record.SubKey)) +
                      ErrorCodeText(result));
      reader.Keep(record);
    }
  }
}

DWORD SaveSettingsBack(const std::string& launcherFolder, const ContentRegFile& package,
                       const RestoreJournal& journal, std::vector<std::string>& notes) {
  ContentRegFile saved;
  ReadSettingsBack(package, journal, saved, notes);
  const std::string path = ContentFilePath(launcherFolder);
  // The file as stored (no restore directory: placeholders stay), to be
  // compared record by record: a file in another machine's code page that
  // holds the same records is left as it is.
  ContentRegFile current;
  // A file that does not load with status Loaded, damaged or unreadable, is always written again.
  if (LoadContentFile(path, current).Status == ContentLoadStatus::Loaded && SameRecords(current, saved)) {
    return ERROR_SUCCESS;
  }
  // The content file's store writes the form that holds every record.
  return SaveContentFile(saved, path);
}
