// Saving the program's files back into the package: settings an
// application keeps in files below AppData or ProgramData travel with the
// folder as its registry settings do. Only the known folders' files are
// saved; the system files stay as captured.
#pragma once

#include <string>
#include <vector>

#include "Journal.h"

// For the package at launcherFolder, from the journal of its restore:
//  - a known folder's file the restore copied in is written over its
//    package copy (beside it, then moved into place) when its content
//    changed, and left alone when it did not;
//  - one the program deleted leaves the package; one whose folder cannot
//    be reached (or is gone) may still be there: it stays;
//  - every other file in a known folder's folder the restore created is
//    the program's and joins the package at the same place.
// A file that cannot be read or written keeps the package as it was, and
// is a line of notes (for the log).
void SaveFilesBack(const std::string& launcherFolder, const RestoreJournal& journal,
                   std::vector<std::string>& notes);
