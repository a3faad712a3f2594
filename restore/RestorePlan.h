// What a tracked restore is about to change, found out before it changes
// anything: the journal that lets the clean-up put the machine back, and
// what the restore may write. Nothing the journal cannot cover is changed
// by the restore itself: a content record in a key that cannot be read is
// left unwritten. The registry editor imports a registry file whole, so
// what the journal cannot cover there is only reported. RegistryPlan.h
// fills in the registry part, FilePlan.h the files.
#pragma once

#include <string>
#include <vector>

#include "Journal.h"
#include "KnownFolderFileRestore.h"
#include "SystemFileRestore.h"

struct RestorePlan {
  RestoreJournal Journal;
  // One entry per content record: false leaves it unwritten.
  std::vector<bool> RecordAllowed;
  // The system files to copy, then the known folders' files (together,
  // in this order, the journal's Files).
  std::vector<SystemFileCopy> Files;
  std::vector<KnownFolderFileCopy> KnownFolderFiles;
  // Lines for the log: what the journal could not cover.
  std::vector<std::string> Uncovered;
};
