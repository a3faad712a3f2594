// Saving the program's settings back into the package: the package's own
// keys and values as the program left them in the live registry, with the
// launcher folder turned back into the install-directory placeholders (the
// content module's rules, as the capture applies them), so
// the next launch, on any machine, restores the user's settings instead of
// the captured ones.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ContentRegFile.h"
#include "Journal.h"

// The records to store, in the package's order:
//  - a key record whose key the restore created (the journal says so) is
//    saved with everything below it, whatever the program added there;
//  - any other record is read again as it is now (a key that existed on
//    the machine may hold the machine's own values, which stay out);
//  - a record the program deleted is left out, but one the restore could
//    not write (journal.Unwritten) or that cannot be read now is kept as
//    it was.
// Lines for the log (what could not be read) are added to notes.
void ReadSettingsBack(const ContentRegFile& package, const RestoreJournal& journal,
                      ContentRegFile& saved, std::vector<std::string>& notes);

// Reads the settings back and stores them as the content file of the
// package at launcherFolder, atomically, in the form that holds them; a
// file whose records would not change is left alone. ERROR_SUCCESS or the
// failing call's error.
DWORD SaveSettingsBack(const std::string& launcherFolder, const ContentRegFile& package,
                       const RestoreJournal& journal, std::vector<std::string>& notes);
