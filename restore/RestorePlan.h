// What a tracked restore is about to change, found out before it changes
// anything: the journal that lets the clean-up put the machine back, and
// what the restore may write. Nothing the journal cannot cover is changed
// by the restore itself: a content record in a key that cannot be read is
// left unwritten. The registry editor imports a registry file whole, so
// what the journal cannot cover there is only reported.
#pragma once

#include <string>
#include <vector>

#include "ContentRegFile.h"
#include "Journal.h"
#include "KnownFolderFileRestore.h"
#include "RegFileReader.h"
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

// One registry file as the plan reads it.
struct PlannedRegistryFile {
  std::string Path;
  RegFileReadResult Entries;
  bool Lossy = false;  // a name could not be converted to the code page exactly
};

// Notes the registry part: the keys the records and the registry files
// create that do not exist yet (only the topmost of each new branch), and
// the old type and data (or absence) of every value they set or delete in
// a key that exists. A key that already exists is asked once; a key below
// one that is new is not asked at all.
void PlanRegistry(const ContentRegFile& content, const std::vector<PlannedRegistryFile>& registryFiles,
                  RestorePlan& plan);

// Notes the system files: each copy's target is noted as added, or its old
// copy is saved into backupFolder (created, under a name no copy there has
// yet) and noted. A file whose old copy cannot be saved is not copied.
// The folders the copies need are noted only as the restore makes them
// (TrackedRestore), never here: a folder missing now may be there by then.
void PlanSystemFiles(const std::vector<SystemFileCopy>& copies, const std::string& backupFolder,
                     RestorePlan& plan);

// Notes the known folders' files as PlanSystemFiles notes the system
// files, each with its package copy. With no backupFolder (no clean-up
// wanted) nothing is backed up: the journal only tells saving the
// settings which files are the package's.
void PlanKnownFolderFiles(const KnownFolderCopies& copies, const std::string& backupFolder,
                          RestorePlan& plan);
