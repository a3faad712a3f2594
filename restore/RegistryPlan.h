// The registry part of a tracked restore's plan: what the content records
// and the registry files would change, noted before anything is written.
#pragma once

#include <string>
#include <vector>

#include "ContentRegFile.h"
#include "RegFileReader.h"
#include "RestorePlan.h"

// One registry file as the plan reads it.
struct PlannedRegistryFile {
  std::string Path;
  RegFileReadResult Entries;
};

// Notes the registry part: the keys the records and the registry files
// create that do not exist yet (only the topmost of each new branch), and
// the old type and data (or absence) of every value they set or delete in
// a key that exists. A key that already exists is asked once; a key below
// one that is new is not asked at all.
void PlanRegistry(const ContentRegFile& content, const std::vector<PlannedRegistryFile>& registryFiles,
                  RestorePlan& plan);
