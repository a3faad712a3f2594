#include "RecordExclusion.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "MbcsText.h"

namespace {

// root and path as one text, letter case folded: the set key of a path.
std::string PathKey(std::uint32_t root, const std::string& path) {
  return std::to_string(root) + ":" + mbcs::ToLowerLatin(path);
}

// Calls visit(prefix key) for each ancestor key of path, from the top,
// and for path itself when withSelf.
template <typename Visit>
void ForEachAncestor(std::uint32_t root, const std::string& path, bool withSelf, Visit visit) {
  const std::string key = PathKey(root, path);
  const std::size_t pathStart = key.size() - path.size();
  for (std::size_t pos = mbcs::FindNextBackslash(key, pathStart); pos != std::string::npos;
       pos = mbcs::FindNextBackslash(key, pos + 1)) {
    visit(key.substr(0, pos));
  }
  if (withSelf) visit(key);
}

}  // namespace

void DropKeysHoldingOnlyExcluded(std::vector<std::unique_ptr<ContentReg>>& records,
                                 const std::vector<ExcludedRegistryItem>& excluded,
                                 ExclusionTally& tally) {
  if (excluded.empty()) return;
  // Every key on the way to an excluded item, with that item's rule.
  std::unordered_map<std::string, int> towardExcluded;
  for (const ExcludedRegistryItem& item : excluded) {
    ForEachAncestor(item.Root, item.KeyPath, true,
                    [&](const std::string& key) { towardExcluded.emplace(key, item.Rule); });
  }
  // Every key with a record below it that stays: a value, or a key that
  // no excluded item lies below (such a key stays whatever else it holds).
  std::unordered_set<std::string> holding;
  for (const auto& record : records) {
    if (record->Kind == ContentKindValue) {
      ForEachAncestor(record->RootKey, record->SubKey, true,
                      [&](const std::string& key) { holding.insert(key); });
    } else if (record->Kind == ContentKindKey &&
               towardExcluded.count(PathKey(record->RootKey, record->SubKey)) == 0) {
      ForEachAncestor(record->RootKey, record->SubKey, false,
                      [&](const std::string& key) { holding.insert(key); });
    }
  }
  records.erase(std::remove_if(records.begin(), records.end(),
                               [&](const std::unique_ptr<ContentReg>& record) {
                                 if (record->Kind != ContentKindKey) return false;
                                 const std::string key = PathKey(record->RootKey, record->SubKey);
                                 const auto toward = towardExcluded.find(key);
                                 if (toward == towardExcluded.end() || holding.count(key) != 0) {
                                   return false;
                                 }
                                 tally.Count(toward->second, ExclusionTally::Item::Key);
                                 return true;
                               }),
                records.end());
}

void ExcludeRecords(std::vector<std::unique_ptr<ContentReg>>& records,
                    const ExclusionMatcher& matcher, ExclusionTally& tally) {
  std::vector<ExcludedRegistryItem> excluded;
  records.erase(std::remove_if(records.begin(), records.end(),
                               [&](const std::unique_ptr<ContentReg>& record) {
                                 int rule = kNoRule;
                                 if (record->Kind == ContentKindKey) {
                                   rule = matcher.MatchKey(record->RootKey, record->SubKey);
                                   tally.Count(rule, ExclusionTally::Item::Key);
                                 } else if (record->Kind == ContentKindValue) {
                                   // Records keep the default value's name empty.
                                   rule = matcher.MatchValue(
                                       record->RootKey, record->SubKey,
                                       record->ValueName.empty() ? "@" : record->ValueName);
                                   tally.Count(rule, ExclusionTally::Item::Value);
                                 }
                                 if (rule == kNoRule) return false;
                                 excluded.push_back(
                                     ExcludedRegistryItem{record->RootKey, record->SubKey, rule});
                                 return true;
                               }),
                records.end());
  DropKeysHoldingOnlyExcluded(records, excluded, tally);
}
