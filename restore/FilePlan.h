// The file part of a tracked restore's plan: the system files and the
// known folders' files it copies in, each noted (and its old copy saved)
// before it is copied.
#pragma once

#include <string>
#include <vector>

#include "KnownFolderFileRestore.h"
#include "RestorePlan.h"
#include "SystemFileRestore.h"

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
