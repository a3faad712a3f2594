// The exclusion rules applied to registry records: the keys and values of
// a content file, as a capture collects them or a package holds them.
// Portable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ContentReg.h"
#include "ExclusionMatcher.h"
#include "ExclusionTally.h"

// Something a rule left out, by the key it was in: an excluded key's own
// path, or the key that holds an excluded value.
struct ExcludedRegistryItem {
  std::uint32_t Root = 0;
  std::string KeyPath;
  int Rule = kNoRule;
};

// Removes the key records that were only made to hold what the rules left
// out: a key with an excluded item at or below it and no remaining record
// below it (or, for its own values, in it). An installer that writes
// HKCU\...\CurrentVersion\Uninstall\App creates Uninstall as well, when
// it was missing; without App, Uninstall is the installer's, not the
// application's. Each removed key is counted under the rule of an
// excluded item below it. Letter case of paths is ignored.
void DropKeysHoldingOnlyExcluded(std::vector<std::unique_ptr<ContentReg>>& records,
                                 const std::vector<ExcludedRegistryItem>& excluded,
                                 ExclusionTally& tally);

// Removes every record the rules cover, then the keys that only held them
// (DropKeysHoldingOnlyExcluded), and counts both. The order of the
// remaining records is kept.
void ExcludeRecords(std::vector<std::unique_ptr<ContentReg>>& records,
                    const ExclusionMatcher& matcher, ExclusionTally& tally);
