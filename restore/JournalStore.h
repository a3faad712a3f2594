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

// Where a launch from launcherFolder may have left a journal, in the order
// they are looked at: the package folder, then the per-user folder (when
// the user's folder can be had).
std::vector<JournalPlace> JournalPlaces(const std::string& launcherFolder);

// The first of JournalPlaces that holds no journal and in which a file can
// be made (the per-user folder is created for that). A journal already
// there is another computer's or user's, or one this launch keeps for its
// next start: it and its old copies are left alone. In the place chosen,
// old copies that no journal refers to any longer are removed.
// ERROR_SUCCESS, or why no place could be had (place is then the last one
// tried, for the message).
DWORD ChooseJournalPlace(const std::string& launcherFolder, JournalPlace& place);

DWORD WriteJournal(const JournalPlace& place, const RestoreJournal& journal);

enum class JournalReadStatus { Read, Missing, Damaged };
JournalReadStatus ReadJournal(const JournalPlace& place, RestoreJournal& journal);

// The journal first (a launch that finds no journal has nothing to put
// back), then the backup folder.
void RemoveJournal(const JournalPlace& place);

// Moves a journal that cannot be read out of the way, so that it does not
// stop every later launch, and its old copies with it: they may be all
// that is left of what its launch overwrote. The journal becomes
// Navolet.journal.bad and the backup folder Navolet.backup.bad, or .bad2,
// .bad3 ... when an earlier pair has the name: nothing set aside is ever
// replaced. The journal's new path; empty when it could not be moved (it
// then stays where it is, with its old copies).
std::string SetDamagedJournalAside(const JournalPlace& place);

// Replaces the log with a dated first line and lines (UTF-8 texts; CRLF);
// with no lines the log is removed. append adds to the log instead. The
// log is in the system code page when all of it fits there, else UTF-16
// with a byte-order mark.
DWORD WriteJournalLog(const JournalPlace& place, const std::vector<std::string>& lines,
                      bool append = false);
// The log's text in UTF-8, from either form; empty when there is none.
std::string ReadJournalLog(const JournalPlace& place);
