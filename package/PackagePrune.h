// Exclusion rules applied to a finished package: the registry records they
// cover leave the content file, the files they cover leave the captured-
// files folders: KelpRegSystem32\System32 and KelpRegSystem32\SysWOW64
// (system-folder rules hold for both) and each known folder's
// KelpRegSystem32\<token> (its token's rules). All or nothing: the package
// is either pruned whole or left exactly as it was.
//
// The sequence:
//   1. plan: read the content file and list the captured system files,
//      match both against the rules; a damaged content file, a read-only
//      excluded file or a read-only content file that would change ends it
//      here, with nothing touched;
//   2. stage: move each excluded file into a staging folder inside
//      KelpRegSystem32 (a rename on the same volume, undone by the
//      opposite rename);
//   3. commit: write the content file atomically (temporary file, then
//      one move over the old one), each record it keeps copied byte for
//      byte from the old file, placeholders and terminators as captured,
//      in the old file's form (its code-page record stays as it is);
//      if that fails, the staged files go back and the package is as it
//      was;
//   4. delete the staging folder and the folders the removed files left
//      empty. The package is complete before this step; what cannot be
//      deleted here is reported, and stays out of the launcher's way.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ContentRegFile.h"
#include "ExclusionRules.h"
#include "ExclusionTally.h"

enum class PruneStatus {
  Pruned,          // records or files were removed
  NothingToRemove, // the rules cover nothing in the package; nothing written
  NotAPackage,     // no KelpRegSystem32 folder in the install directory
  ContentUnusable, // the content file cannot be read, or is damaged
  ReadOnlyFile,    // an excluded system file, or the content file, is read-only (FailedPath)
  Failed,          // staging or the commit failed (FailedPath, Error); undone
};

struct PruneResult {
  PruneStatus Status = PruneStatus::Failed;
  ExclusionCounts Removed;               // what the rules left out, per kind
  std::vector<RuleExclusions> ByRule;    // most first
  std::size_t RecordsKept = 0;
  std::string FailedPath;
  DWORD Error = ERROR_SUCCESS;
  // After a failure: staged files that could not be moved back (the
  // package is not whole then), as their paths in the staging folder.
  std::vector<std::string> NotRestored;
  // After success: paths that step 4 could not delete.
  std::vector<std::string> Leftovers;
  bool Succeeded() const {
    return Status == PruneStatus::Pruned || Status == PruneStatus::NothingToRemove;
  }
};

// Test seam; the program uses the defaults.
struct PruneSettings {
  // Replaces the content file with bytes; empty: WriteFileAtomically.
  std::function<DWORD(const std::string& path, const std::vector<unsigned char>& bytes)> WriteContent;
};

// installDir: the package's folder (the one holding KelpRegSystem32).
PruneResult PrunePackage(const std::string& installDir, const ExclusionRules& rules,
                         const PruneSettings& settings = PruneSettings());
