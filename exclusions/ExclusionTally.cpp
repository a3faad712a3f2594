/*
 * Counts excluded keys, values and files per rule and in total. Count grows the per-rule table to
 * reach whatever index it is given. ByRule pairs the nonzero entries with their rules' text,
 * source and line, and orders them by total, largest first.
 */
#include "ExclusionTally.h"

#include <algorithm>

namespace {

void Add(ExclusionCounts& counts, ExclusionTally::Item item) {
  switch (item) {
    case ExclusionTally::Item::Key:
      ++counts.Keys;
      break;
    case ExclusionTally::Item::Value:
      ++counts.Values;
      break;
    case ExclusionTally::Item::File:
      ++counts.Files;
      break;
  }
}

}  // namespace

void ExclusionTally::Count(int rule, Item item) {
  // kNoRule and any other negative index count nothing, so callers can pass every match result
  // unchecked.
  if (rule < 0) return;
  const std::size_t index = static_cast<std::size_t>(rule);
  if (index >= perRule_.size()) perRule_.resize(index + 1);
  Add(perRule_[index], item);
  Add(totals_, item);
}

std::vector<RuleExclusions> ExclusionTally::ByRule(const ExclusionRules& rules) const {
  std::vector<RuleExclusions> byRule;
  // Entries past the end of the given rule list are skipped rather than read out of range.
  for (std::size_t index = 0; index < perRule_.size() && index < rules.Size(); ++index) {
    if (perRule_[index].Total() == 0) continue;
    const ExclusionRule& rule = rules.Rules()[index];
    byRule.push_back(RuleExclusions{rule.Text, rule.Source, rule.Line, perRule_[index]});
  }
  std::stable_sort(byRule.begin(), byRule.end(),
                   [](const RuleExclusions& a, const RuleExclusions& b) {
                     return a.Counts.Total() > b.Counts.Total();
                   });
  return byRule;
}
