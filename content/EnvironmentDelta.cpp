#include "EnvironmentDelta.h"

#include <algorithm>
#include <cstddef>

#include "MbcsText.h"

namespace {

bool SameName(const std::string& a, const std::string& b) { return mbcs::CompareNoCase(a, b) == 0; }

// The one variable Windows joins across the keys instead of letting the
// user's override the machine's.
bool IsPath(const std::string& name) { return SameName(name, "PATH"); }

bool IsListVariable(const std::string& name, const std::string& oldValue) {
  return IsPath(name) || SameName(name, "PATHEXT") || SameName(name, "PSModulePath") ||
         oldValue.find(';') != std::string::npos;
}

// The non-empty entries of a ';' list, as written ("a;;b;" has two).
std::vector<std::string> ListEntries(const std::string& value) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = value.find(';', start);
    std::string entry = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string bare = entry;
    mbcs::TrimWhiteSpace(bare);
    if (!bare.empty()) entries.push_back(entry);
    if (end == std::string::npos) return entries;
    start = end + 1;
  }
}

// How two entries are compared: C:\Tool\bin\ and c:\tool\BIN are one folder.
std::string ComparableEntry(std::string entry) {
  for (;;) {
    const std::size_t length = entry.size();
    mbcs::TrimWhiteSpace(entry);
    mbcs::TrimTrailingBackslashes(entry);
    if (entry.size() == length) break;
  }
  return mbcs::ToLowerLatin(entry);
}

// Where the old entries stand, one run, inside the new ones; npos when
// they do not.
std::size_t FindOldRun(const std::vector<std::string>& oldEntries,
                       const std::vector<std::string>& newEntries) {
  if (oldEntries.size() > newEntries.size()) return std::string::npos;
  std::vector<std::string> oldKeys, newKeys;
  for (const std::string& entry : oldEntries) oldKeys.push_back(ComparableEntry(entry));
  for (const std::string& entry : newEntries) newKeys.push_back(ComparableEntry(entry));
  for (std::size_t at = 0; at + oldKeys.size() <= newKeys.size(); ++at) {
    bool run = true;
    for (std::size_t i = 0; run && i < oldKeys.size(); ++i) run = oldKeys[i] == newKeys[at + i];
    if (run) return at;
  }
  return std::string::npos;
}

// What one variable becomes at launch: a whole value, or entries before
// and after the value the launching machine has.
struct VariableChange {
  std::string Name;
  bool Whole = false;
  std::string Value;
  std::vector<std::string> Before;
  std::vector<std::string> After;
};

bool FitsOneLine(const EnvironmentSetting& variable) {
  return !variable.Name.empty() && variable.Name.find_first_of("=\r\n") == std::string::npos &&
         variable.Value.find_first_of("\r\n") == std::string::npos;
}

const EnvironmentSetting* FindVariable(const std::vector<EnvironmentSetting>& variables,
                                        const std::string& name) {
  for (const EnvironmentSetting& variable : variables) {
    if (SameName(variable.Name, name)) return &variable;
  }
  return nullptr;
}

VariableChange* FindChange(std::vector<VariableChange>& changes, const std::string& name) {
  for (VariableChange& change : changes) {
    if (SameName(change.Name, name)) return &change;
  }
  return nullptr;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

std::string JoinList(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += (text.empty() ? "" : ";") + entry;
  return text;
}

// A later key's change of a variable an earlier key changed too: the
// user's whole value overrides, the user's entries extend what is there.
void Merge(VariableChange& earlier, const VariableChange& later) {
  if (later.Whole) {
    const std::string name = earlier.Name;
    earlier = later;
    earlier.Name = name;
  } else if (earlier.Whole) {
    std::vector<std::string> entries = later.Before;
    if (!earlier.Value.empty()) entries.push_back(earlier.Value);
    Append(entries, later.After);
    earlier.Value = JoinList(entries);
  } else {
    Append(earlier.Before, later.Before);
    Append(earlier.After, later.After);
  }
}

void NoteReplaced(std::vector<std::string>& replaced, const std::string& name) {
  for (const std::string& seen : replaced) {
    if (SameName(seen, name)) return;
  }
  replaced.push_back(name);
}

// The change of one variable of one key; false when there is none to keep.
bool ChangeOf(const EnvironmentSetting& now, const std::vector<EnvironmentSetting>& before,
              VariableChange& change, bool& replaced) {
  change.Name = now.Name;
  replaced = false;
  const EnvironmentSetting* old = FindVariable(before, now.Name);
  if (old == nullptr) {
    change.Whole = !IsPath(now.Name);
    if (change.Whole) {
      change.Value = now.Value;
    } else {
      change.After = ListEntries(now.Value);
    }
    return change.Whole || !change.After.empty();
  }
  if (old->Value == now.Value) return false;
  if (IsListVariable(now.Name, old->Value)) {
    const std::vector<std::string> oldEntries = ListEntries(old->Value);
    const std::vector<std::string> newEntries = ListEntries(now.Value);
    const std::size_t at = FindOldRun(oldEntries, newEntries);
    if (at != std::string::npos) {
      change.Before.assign(newEntries.begin(), newEntries.begin() + static_cast<std::ptrdiff_t>(at));
      change.After.assign(newEntries.begin() + static_cast<std::ptrdiff_t>(at + oldEntries.size()),
                          newEntries.end());
      // Only spelling or spacing changed: nothing the program would miss.
      return !change.Before.empty() || !change.After.empty();
    }
  }
  change.Whole = true;
  change.Value = now.Value;
  replaced = true;
  return true;
}

bool HoldsReference(const VariableChange& change) {
  if (change.Whole) return change.Value.find('%') != std::string::npos;
  for (const auto* entries : {&change.Before, &change.After}) {
    for (const std::string& entry : *entries) {
      if (entry.find('%') != std::string::npos) return true;
    }
  }
  return false;
}

std::string Relocated(std::string text, const std::vector<FolderSpelling>& installDir) {
  PutCIDir(text, installDir);
  return text;
}

std::string LineOf(const VariableChange& change, const std::vector<FolderSpelling>& installDir) {
  if (change.Whole) return change.Name + "=" + Relocated(change.Value, installDir);
  std::vector<std::string> entries;
  for (const std::string& entry : change.Before) entries.push_back(Relocated(entry, installDir));
  entries.push_back("%" + change.Name + "%");
  for (const std::string& entry : change.After) entries.push_back(Relocated(entry, installDir));
  return change.Name + "=" + JoinList(entries);
}

}  // namespace

EnvironmentDelta CompareEnvironmentKeys(const std::vector<EnvironmentKeyScans>& keys,
                                        const std::vector<FolderSpelling>& installDir) {
  EnvironmentDelta delta;
  std::vector<VariableChange> changes;
  for (const EnvironmentKeyScans& key : keys) {
    for (const EnvironmentSetting& variable : key.After) {
      if (!FitsOneLine(variable)) continue;
      VariableChange change;
      bool replaced = false;
      if (!ChangeOf(variable, key.Before, change, replaced)) continue;
      if (replaced) NoteReplaced(delta.Replaced, variable.Name);
      if (VariableChange* earlier = FindChange(changes, variable.Name)) {
        Merge(*earlier, change);
      } else {
        changes.push_back(change);
      }
    }
  }
  // The launch sets the lines in order: a value that refers to another
  // variable comes after those that do not, as Windows sets the plain
  // values of the keys before the expandable ones.
  std::stable_partition(changes.begin(), changes.end(),
                        [](const VariableChange& change) { return !HoldsReference(change); });
  for (const VariableChange& change : changes) delta.Lines.push_back(LineOf(change, installDir));
  return delta;
}

bool SplitEnvironmentLine(const std::string& line, std::string& name, std::string& value) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  name = line.substr(0, equals);
  value = line.substr(equals + 1);
  return true;
}
