// Putting the machine back from a journal: what the restore added goes,
// what it overwrote comes back. Every step is one that can be repeated, so
// a clean-up cut short is finished by the next launch from the same
// journal.
#pragma once

#include <string>
#include <vector>

#include "Journal.h"

// In this order: the created keys are deleted with everything below them;
// the keys a registry file deleted are made again; the keys that had no
// values lose every value again; every noted value gets its old type and
// data back, or is deleted when it was not there; added files (system
// files and known folders' files) are deleted and replaced ones copied
// back from backupFolder; the folders the restore created are deleted with
// everything in them (one only noted as about to be made, only when it is
// empty). A file or folder still in use is scheduled for deletion or
// replacement at the next restart. What could not be done, and what was
// scheduled, is added to notes (lines for the log).
//
// Returns what could not be done (scheduled work counts as done): the
// journal's entries for it, in their order, with the journal's state,
// package folder and machine. Their old copies are still needed, so the
// caller keeps that journal and those copies for a later try.
RestoreJournal CleanFromJournal(const RestoreJournal& journal, const std::string& backupFolder,
                                std::vector<std::string>& notes);
