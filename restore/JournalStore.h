// Where a tracked launch keeps its journal, the old copies of the files it
// replaced and its short log: in the package folder beside
// Navolet.ini, or, when that folder cannot be written (a read-only medium,
// a share without write rights), in a folder of the user's own named after
// the package folder. The journal is written whole or not at all.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Journal.h"

struct JournalPlace {
  std::string Folder;  // no trailing backslash

  std::string JournalPath() const;
  std::string BackupFolder() const;
  std::string LogPath() const;
};

// %LOCALAPPDATA%\Quillan\Navolet\<FolderFingerprint of the launcher folder>;
// empty when the user's folder cannot be had.
std::string PerUserJournalFolder(const std::string& launcherFolder);

// The place of a journal left behind by a launch from launcherFolder: the
// package folder first, then the per-user folder. False when there is none.
bool FindJournal(const std::string& launcherFolder, JournalPlace& place);

// The package folder when a file can be made in it, otherwise the per-user
// folder (created). Any old copies left in its backup folder are removed.
JournalPlace ChooseJournalPlace(const std::string& launcherFolder);

DWORD WriteJournal(const JournalPlace& place, const RestoreJournal& journal);

enum class JournalReadStatus { Read, Missing, Damaged };
JournalReadStatus ReadJournal(const JournalPlace& place, RestoreJournal& journal);

// The journal first (a launch that finds no journal has nothing to put
// back), then the backup folder.
void RemoveJournal(const JournalPlace& place);

// Moves a journal that cannot be read out of the way (Navolet.journal.bad),
// so that it does not stop every later launch.
void SetDamagedJournalAside(const JournalPlace& place);

// Replaces the log with a dated first line and lines (GBK texts, CRLF);
// with no lines the log is removed. append adds to the log instead.
DWORD WriteJournalLog(const JournalPlace& place, const std::vector<std::string>& lines,
                      bool append = false);
