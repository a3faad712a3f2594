#include "RegistryPlan.h"

#include <windows.h>

#include <unordered_map>
#include <unordered_set>

#include "MbcsText.h"
#include "RegistryAccess.h"
#include "RegistryStringData.h"
#include "WideText.h"

namespace {

enum class KeyState {
  Existing,    // on the machine before the restore
  Created,     // the restore makes it (or a key above it)
  Unreadable,  // there, but the journal cannot read what it holds
};

// The key paths from the first component down to subKey itself.
std::vector<std::string> KeyPathPrefixes(const std::string& subKey) {
  std::vector<std::string> prefixes;
  for (std::size_t slash = mbcs::FindNextBackslash(subKey); slash != std::string::npos;
       slash = mbcs::FindNextBackslash(subKey, slash + 1)) {
    prefixes.push_back(subKey.substr(0, slash));
  }
  prefixes.push_back(subKey);
  return prefixes;
}

constexpr DWORD kSmallValueBytes = 512;

class RegistryPlanner {
 public:
  explicit RegistryPlanner(RestorePlan& plan) : plan_(plan) {}

  // The key's state; a missing key is noted as created, at the topmost
  // component that is missing.
  KeyState PlanKey(std::uint32_t rootKey, const std::string& subKey) {
    if (subKey.empty()) return KeyState::Existing;
    // The records of one key come one after another.
    if (lastKnown_ && rootKey == lastRoot_ && subKey == lastKey_) return lastState_;
    lastState_ = FindOrPlanKey(rootKey, subKey);
    lastKnown_ = true;
    lastRoot_ = rootKey;
    lastKey_ = subKey;
    return lastState_;
  }

  // Whether root\subKey is there now, without planning to create it.
  bool KeyExistsNow(std::uint32_t rootKey, const std::string& subKey, KeyState& state) {
    const std::vector<std::string> prefixes = KeyPathPrefixes(subKey);
    for (const std::string& prefix : prefixes) {
      const auto known = states_.find(RegistryKeyIdentity(rootKey, prefix));
      if (known == states_.end()) continue;
      if (known->second != KeyState::Existing) {
        state = known->second;
        return state == KeyState::Unreadable;
      }
      if (prefix.size() == subKey.size()) {
        state = KeyState::Existing;
        return true;
      }
    }
    RegistryKey key;
    const LONG opened = OpenRestoreKey(rootKey, subKey, KEY_READ, key);
    state = opened == ERROR_SUCCESS ? KeyState::Existing : KeyState::Unreadable;
    return opened != ERROR_FILE_NOT_FOUND;
  }

  // Notes the old data of a value in a key that exists; false when it
  // cannot be read.
  bool PlanValue(std::uint32_t rootKey, const std::string& subKey, const std::string& valueName) {
    if (!OpenForValues(rootKey, subKey)) return false;
    // A key that holds no values needs no question per value, and one
    // journal line for all of them: the clean-up empties it again.
    if (valueCount_ == 0) {
      if (emptied_.insert(openIdentity_).second) plan_.Journal.EmptiedKeys.push_back({rootKey, subKey});
      return true;
    }
    const std::string identity = openIdentity_ + "|" + mbcs::ToLowerLatin(valueName);
    if (!valuesNoted_.insert(identity).second) return true;
    JournalValue value;
    value.RootKey = rootKey;
    value.SubKey = subKey;
    value.ValueName = valueName;
    DWORD type = 0;
    const LONG read = QueryValueOnce(valueName, type, value.Data);
    if (read == ERROR_SUCCESS) {
      value.Existed = true;
      value.ValueType = type;
    } else if (read != ERROR_FILE_NOT_FOUND) {
      valuesNoted_.erase(identity);
      return false;
    }
    plan_.Journal.Values.push_back(std::move(value));
    return true;
  }

  // Notes a key a registry file deletes, with everything below it, so the
  // clean-up can make it again; false when some of it cannot be read.
  bool PlanRemovedTree(std::uint32_t rootKey, const std::string& subKey) {
    RegistryKey key;
    if (OpenRestoreKey(rootKey, subKey, KEY_READ, key) != ERROR_SUCCESS) return false;
    plan_.Journal.RemovedKeys.push_back({rootKey, subKey});
    bool whole = true;
    std::string name;
    for (DWORD index = 0; key.EnumValueName(index, name) == ERROR_SUCCESS; ++index) {
      const std::string identity = RegistryKeyIdentity(rootKey, subKey) + "|" + mbcs::ToLowerLatin(name);
      if (!valuesNoted_.insert(identity).second) continue;
      JournalValue value;
      value.RootKey = rootKey;
      value.SubKey = subKey;
      value.ValueName = name;
      value.Existed = true;
      DWORD type = 0;
      if (key.QueryValue(name, type, value.Data) != ERROR_SUCCESS) {
        whole = false;
        continue;
      }
      value.ValueType = type;
      plan_.Journal.Values.push_back(std::move(value));
    }
    std::vector<std::string> subkeys;
    for (DWORD index = 0; key.EnumSubkeyName(index, name) == ERROR_SUCCESS; ++index) {
      subkeys.push_back(name);
    }
    key.Close();
    for (const std::string& child : subkeys) {
      if (!PlanRemovedTree(rootKey, subKey + "\\" + child)) whole = false;
    }
    return whole;
  }

 private:
  KeyState FindOrPlanKey(std::uint32_t rootKey, const std::string& subKey) {
    const std::vector<std::string> prefixes = KeyPathPrefixes(subKey);
    for (const std::string& prefix : prefixes) {
      const auto known = states_.find(RegistryKeyIdentity(rootKey, prefix));
      if (known == states_.end()) continue;
      // Everything below a new or unreadable key is new or unreadable too.
      if (known->second != KeyState::Existing) return known->second;
      if (prefix.size() == subKey.size()) return KeyState::Existing;
    }
    RegistryKey key;
    const LONG opened = OpenRestoreKey(rootKey, subKey, KEY_QUERY_VALUE, key);
    if (opened == ERROR_SUCCESS) {
      for (const std::string& prefix : prefixes) states_[RegistryKeyIdentity(rootKey, prefix)] = KeyState::Existing;
      // Kept for the values that follow, which are noted from it.
      openKey_ = std::move(key);
      openIdentity_ = RegistryKeyIdentity(rootKey, subKey);
      valueCountKnown_ = false;
      return KeyState::Existing;
    }
    if (opened != ERROR_FILE_NOT_FOUND) {
      states_[RegistryKeyIdentity(rootKey, subKey)] = KeyState::Unreadable;
      return KeyState::Unreadable;
    }
    // Find the deepest component that exists; any answer but "not found"
    // means it is there (a key that cannot be opened exists all the same).
    std::size_t firstMissing = prefixes.size() - 1;
    while (firstMissing > 0) {
      const std::string& parent = prefixes[firstMissing - 1];
      const auto known = states_.find(RegistryKeyIdentity(rootKey, parent));
      if (known != states_.end()) break;
      RegistryKey probe;
      if (OpenRestoreKey(rootKey, parent, KEY_QUERY_VALUE, probe) != ERROR_FILE_NOT_FOUND) break;
      --firstMissing;
    }
    plan_.Journal.CreatedKeys.push_back({rootKey, prefixes[firstMissing]});
    states_[RegistryKeyIdentity(rootKey, prefixes[firstMissing])] = KeyState::Created;
    return KeyState::Created;
  }

  // Most values are small: one call with a buffer that fits them, instead
  // of asking for the size first; larger ones take the general read. The
  // data is noted in the inner form, as the clean-up writes it back.
  LONG QueryValueOnce(const std::string& name, DWORD& type, std::vector<unsigned char>& data) {
    unsigned char buffer[kSmallValueBytes];
    DWORD size = kSmallValueBytes;
    const LONG read =
        RegQueryValueExW(openKey_.Get(), Wide(name).c_str(), nullptr, &type, buffer, &size);
    if (read == ERROR_SUCCESS) {
      data = DataFromRegistry(type, buffer, size);
      return read;
    }
    data.clear();
    return read == ERROR_MORE_DATA ? openKey_.QueryValue(name, type, data) : read;
  }

  bool OpenForValues(std::uint32_t rootKey, const std::string& subKey) {
    const std::string identity = RegistryKeyIdentity(rootKey, subKey);
    if (!openKey_ || identity != openIdentity_) {
      openIdentity_.clear();
      if (OpenRestoreKey(rootKey, subKey, KEY_QUERY_VALUE, openKey_) != ERROR_SUCCESS) return false;
      openIdentity_ = identity;
      valueCountKnown_ = false;
    }
    if (!valueCountKnown_) {
      valueCount_ = 0;
      if (RegQueryInfoKeyW(openKey_.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &valueCount_, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        valueCount_ = 1;  // unknown: ask for each value
      }
      valueCountKnown_ = true;
    }
    return true;
  }

  RestorePlan& plan_;
  std::unordered_map<std::string, KeyState> states_;
  std::unordered_set<std::string> valuesNoted_;
  RegistryKey openKey_;
  std::string openIdentity_;
  bool valueCountKnown_ = false;
  DWORD valueCount_ = 0;
  std::unordered_set<std::string> emptied_;  // keys noted in EmptiedKeys
  bool lastKnown_ = false;
  std::uint32_t lastRoot_ = 0;
  std::string lastKey_;
  KeyState lastState_ = KeyState::Existing;
};

// Plans what a content record changes; false when the journal cannot
// cover it.
bool PlanRecord(RegistryPlanner& planner, const ContentReg& record) {
  const KeyState state = planner.PlanKey(record.RootKey, record.SubKey);
  if (state == KeyState::Unreadable) return false;
  if (record.Kind != ContentKindValue || state == KeyState::Created) return true;
  return planner.PlanValue(record.RootKey, record.SubKey, record.ValueName);
}

bool PlanRegistryFileEntry(RegistryPlanner& planner, const RegFileEntry& entry) {
  if (entry.Action == RegFileAction::DeleteKey) {
    KeyState state = KeyState::Existing;
    if (!planner.KeyExistsNow(entry.RootKey, entry.SubKey, state)) return true;
    return state == KeyState::Existing && planner.PlanRemovedTree(entry.RootKey, entry.SubKey);
  }
  const KeyState state = planner.PlanKey(entry.RootKey, entry.SubKey);
  if (state == KeyState::Unreadable) return false;
  if (entry.Action == RegFileAction::CreateKey || state == KeyState::Created) return true;
  return planner.PlanValue(entry.RootKey, entry.SubKey, entry.ValueName);
}

std::string EntryText(const RegFileEntry& entry) {
  if (entry.Action == RegFileAction::SetValue || entry.Action == RegFileAction::DeleteValue) {
    return RegistryValueText(entry.RootKey, entry.SubKey, entry.ValueName);
  }
  return RegistryLocationText(entry.RootKey, entry.SubKey);
}

}  // namespace

void PlanRegistry(const ContentRegFile& content, const std::vector<PlannedRegistryFile>& registryFiles,
                  RestorePlan& plan) {
  RegistryPlanner planner(plan);
  const auto& records = content.Records();
  plan.RecordAllowed.assign(records.size(), true);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ContentReg& record = *records[i];
    if (record.Kind != ContentKindKey && record.Kind != ContentKindValue) break;
    if (!IsPredefinedRootKey(record.RootKey)) continue;  // the restore refuses it anyway
    if (!PlanRecord(planner, record)) {
      plan.RecordAllowed[i] = false;
      plan.Uncovered.push_back(
          "无法备份，未写入：" +
          (record.Kind == ContentKindValue
               ? RegistryValueText(record.RootKey, record.SubKey, record.ValueName)
               : RegistryLocationText(record.RootKey, record.SubKey)));
    }
  }
  for (const PlannedRegistryFile& file : registryFiles) {
    for (const RegFileEntry& entry : file.Entries.Entries) {
      if (!PlanRegistryFileEntry(planner, entry)) {
        plan.Uncovered.push_back("无法备份（注册表文件 " + file.Path + "）：" + EntryText(entry));
      }
    }
  }
}
