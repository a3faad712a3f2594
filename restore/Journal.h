// The journal of a tracked launch: what the restore is about to change on
// the machine, written before the first change, so that the clean-up can
// put the machine back as it was even when the launch that made the
// changes never finished (power loss, a killed launcher). Portable: no
// windows.h; restore/JournalStore.h reads and writes the file.
//
// File layout (32-bit little-endian numbers; a text is its byte count and
// its bytes, UTF-8 like every text inside the programs; a value's data is
// in the inner form of content/RegistryStringData.h):
//   "QNJ4", state, package folder, machine,
//   created keys:    count, then root, path
//   removed keys:    count, then root, path
//   emptied keys:    count, then root, path
//   values:          count, then root, path, name, existed, type, data
//   files:           count, then target, backup, package copy
//   created folders: count, then target, package folder, created
//   unwritten:       count, then kind, root, path, name
//   fonts:           count, then path, logon session (low, high)
//   checksum (FNV-1a of every byte before it)
// "QNJ4" is this layout without the fonts. Earlier launchers kept their
// texts in the system code page: "QNJ3" is the layout of "QNJ4", "QNJ2" has no created flag on its created folders (they
// were noted before being made, and meant them all to go), "QNJ1" has
// neither the files' package copies nor the created folders. All four are
// still read, the three oldest their texts and the data of their string values converted
// from the code page, so that a launch such a launcher left unfinished is
// put back by this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CodePageText.h"

enum class JournalState : std::uint32_t {
  Planned = 1,   // written before the restore: the machine may be half restored
  Restored = 2,  // the restore finished: the live registry is the program's state
  Cleaning = 3,  // the settings are saved (or not wanted): only the clean-up is left
};

struct JournalKey {
  std::uint32_t RootKey = 0;
  std::string SubKey;
};

// A value the restore sets or deletes in a key that was there before.
struct JournalValue {
  std::uint32_t RootKey = 0;
  std::string SubKey;
  std::string ValueName;
  bool Existed = false;  // false: the clean-up deletes the value
  std::uint32_t ValueType = 0;
  std::vector<unsigned char> Data;
};

// A file the restore copies in: a system file, or a file of a known folder.
struct JournalFile {
  std::string Target;  // full path on the machine
  std::string Backup;  // name of the old copy in the backup folder; empty: the file was added
  // A known folder's file: its copy in the package, relative to the package
  // folder, which saving the settings updates. Empty for system files,
  // which are never saved back, and for a file that could not be copied in
  // (what is on the machine then is not the package's).
  std::string Package;
};

// A folder the restore created for the files it copies in, the topmost of
// each chain it created: deleted with everything in it. Whatever the
// program puts into a known folder's one is its own, and saving the
// settings takes it into the package.
struct JournalFolder {
  std::string Target;   // full path on the machine
  // The same place in the package, relative to the package folder; empty
  // for a folder of the system folders, whose files are never saved back.
  std::string Package;
  // The folder is noted just before it is made, and marked made right
  // after, before anything goes into it. Not marked, it may be someone
  // else's that appeared meanwhile (a redirected folder back online): the
  // clean-up then removes it only when it is empty.
  bool Created = false;
};

// A content record the restore could not write: saving the settings back
// keeps it as it was instead of taking its absence for a deletion.
struct JournalRecord {
  std::uint32_t Kind = 0;
  std::uint32_t RootKey = 0;
  std::string SubKey;
  std::string ValueName;
};

// A font file of the package loaded for the logon session
// (AddFontResourceExW), noted before it is loaded. A non-private font stays
// in the session's font table until it is removed or the session ends: a
// launch that never finished leaves it loaded only in the session it was
// loaded in, and only there is removing it right.
struct JournalFont {
  std::string Path;                   // the package's file, full path, as loaded
  std::uint64_t LogonSession = 0;     // the token's AuthenticationId (LUID)
};

struct RestoreJournal {
  JournalState State = JournalState::Planned;
  std::string PackageFolder;  // the launcher folder the journal belongs to
  // The computer and user it was written for: a package carried to another
  // machine with its journal must not "put back" that machine.
  std::string Machine;
  // Keys that did not exist: each is deleted with everything below it.
  std::vector<JournalKey> CreatedKeys;
  // Keys that existed and that a registry file deletes: made again, their
  // values are in Values. Parents come before their subkeys.
  std::vector<JournalKey> RemovedKeys;
  // Keys that existed without a single value: the clean-up deletes every
  // value they hold, which notes one line per key instead of one per value
  // (a package restored over its own empty keys).
  std::vector<JournalKey> EmptiedKeys;
  std::vector<JournalValue> Values;
  std::vector<JournalFile> Files;
  std::vector<JournalFolder> CreatedFolders;
  std::vector<JournalRecord> Unwritten;
  std::vector<JournalFont> Fonts;
};

std::vector<unsigned char> SerializeJournal(const RestoreJournal& journal);

// False for anything but a whole, undamaged journal (journal is then
// unspecified). legacyCodePage is the code page of a journal an earlier
// launcher wrote (the system's: the journal never left the machine).
bool ParseJournal(const unsigned char* bytes, std::size_t size, RestoreJournal& journal,
                  const CodePageText& legacyCodePage);

// True when the journal notes nothing the clean-up would have to put back
// (the records it could not write are no change of the machine), and no
// font it would have to unload.
bool NotesNoChange(const RestoreJournal& journal);

// Whether path lies below a folder the journal marks as made by the
// restore: it goes when that folder goes.
bool IsInCreatedFolder(const RestoreJournal& journal, const std::string& path);

// A short name for a folder, the same for every spelling of it that
// differs only in Latin letter case or trailing backslashes: 16 hex digits.
// Names the per-user journal folder and the launcher's named objects. A
// folder the code page can spell is hashed in its code-page bytes, as the
// earlier launchers hashed it, so that the per-user journal one of them
// left is found; any other in its UTF-8.
std::string FolderFingerprint(const std::string& folder, const CodePageText& codePage);
