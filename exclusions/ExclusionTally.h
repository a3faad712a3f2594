// What the exclusion rules left out of one capture or prune, counted per
// rule, for the summary a front end shows. Portable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ExclusionRules.h"

struct ExclusionCounts {
  std::size_t Keys = 0;    // registry keys, each with everything below it
  std::size_t Values = 0;  // registry values
  std::size_t Files = 0;   // system files, or system folders with everything in them
  std::size_t Total() const { return Keys + Values + Files; }
};

// One rule and what it left out.
struct RuleExclusions {
  std::string Rule;    // the rule as written
  std::string Source;  // its file
  unsigned Line = 0;
  ExclusionCounts Counts;
};

class ExclusionTally {
 public:
  enum class Item { Key, Value, File };

  // rule: an index into the rules the matcher was built from.
  void Count(int rule, Item item);

  ExclusionCounts Totals() const { return totals_; }
  // Every rule that left something out, most first; equal counts keep
  // the rules' order.
  std::vector<RuleExclusions> ByRule(const ExclusionRules& rules) const;

 private:
  std::vector<ExclusionCounts> perRule_;
  ExclusionCounts totals_;
};
