// One tracked launch's work on the machine, from the journal to the
// clean-up. The launcher says when (before its program starts, after the
// last of its processes has ended); this object knows how:
//
//   TrackedRestore restore(launcherFolder, options);
//   JournalState state;
//   if (restore.FindUnfinished(state)) restore.FinishUnfinished();  // or AdoptUnfinished
//   if (!restore.Restore()) ... say restore.Refusal(), do not start the program ...
//   ... run the program, wait for it ...
//   restore.Finish();
//
// What could not be done is written to the short log beside the journal
// (Navolet.log) as it happens, instead of being passed over silently.
#pragma once

#include <string>
#include <vector>

#include "ContentFileStore.h"
#include "ContentRegFile.h"
#include "RestorePlan.h"
#include "Journal.h"
#include "JournalStore.h"
#include "KnownFolderFileRestore.h"

struct TrackedRestoreOptions {
  bool CleanUp = true;       // journal first, put the machine back afterwards
  bool SaveSettings = true;  // store the program's keys and files back in the package
  // Where the known folders' files go; empty: the package's own rule.
  KnownFolderResolver KnownFolderPaths = KnownFolderResolver();
};

class TrackedRestore {
 public:
  TrackedRestore(const std::string& launcherFolder, const TrackedRestoreOptions& options);
  TrackedRestore(const TrackedRestore&) = delete;
  TrackedRestore& operator=(const TrackedRestore&) = delete;

  // A journal left by a launch from this folder that did not finish, or
  // whose clean-up could not put everything back (its state in state). A
  // journal that cannot be read is set aside with its old copies, and
  // logged. One written on another computer or for another user is left
  // where it is, untouched, for that computer's next launch, and logged:
  // this launch keeps its own journal in the other place.
  bool FindUnfinished(JournalState& state);
  // The unfinished launch's program still runs: its restore is still in
  // place, and this launch's Finish saves and cleans up for both.
  void AdoptUnfinished();
  // Finishes the unfinished launch now: unloads the fonts it loaded in this
  // logon session, saves the settings when its restore had finished (and
  // saving is wanted), then cleans up. What
  // still cannot be put back stays in its journal, and this launch's
  // Restore takes it over.
  void FinishUnfinished();

  // Notes what will change (journal, old copies of the files it
  // overwrites), rewrites the package's listed files for its folder
  // (FileRelocationRestore.h), then writes the content file's records (keys created
  // lasting), imports the registry files and copies the system files and
  // the known folders' files in, making the folders they lack (each noted
  // as made once it is, before anything goes into it). Last, it loads the
  // fonts of the package's Fonts folder for the logon session, from the
  // package (each noted first), never copied into the machine's Fonts. With CleanUp, false
  // when the journal cannot be written anywhere: then nothing was changed,
  // and the program must not start (Refusal says why).
  bool Restore();
  // After the program: unloads the fonts, saves the settings (and lists
  // the files it wrote that name the package's folder), then cleans up, as
  // the options say. What the clean-up cannot put back stays noted, with its old
  // copies, for the next launch from this folder to try again.
  void Finish();

  // A line for the log from the caller (a program that could not start).
  void AddNote(const std::string& line);

  // Every record written and every registry file imported.
  bool RestoreComplete() const { return restoreComplete_; }
  const JournalPlace& Place() const { return place_; }
  const std::vector<std::string>& Notes() const { return notes_; }
  // The log's line for a Restore that changed nothing: the journal's path
  // and the error.
  const std::string& Refusal() const { return refusal_; }

 private:
  void LoadPackage(const std::string& restoreFolder);
  bool Refuse(unsigned long error);
  void CopyFilesIn(const RestorePlan& plan);
  void LoadFonts();
  void UnloadFonts();
  unsigned long CopyIn(const std::string& root, const std::string& source, const std::string& target,
                       const std::string& package);
  unsigned long MakeFoldersFor(const std::string& root, const std::string& target,
                               const std::string& package);
  unsigned long SaveJournal();
  void SaveAndClean();
  void KeepForNextLaunch(RestoreJournal left);
  void RemoveBackups(const std::vector<JournalFile>& files, const std::vector<JournalFile>& kept);
  void WriteLog();

  std::string launcherFolder_;
  TrackedRestoreOptions options_;
  ContentRegFile content_;
  ContentLoadResult load_;
  JournalPlace place_;
  RestoreJournal journal_;
  bool journalOnDisk_ = false;
  bool restoreComplete_ = false;
  // What an earlier clean-up from this folder could not put back: still in
  // its journal at place_, with its old copies; this launch's journal
  // carries it on.
  RestoreJournal left_;
  std::vector<std::string> notes_;
  std::string refusal_;
  // When this launch's Restore began (FILETIME as one number); 0 for a
  // launch that only finishes an earlier one.
  unsigned long long started_ = 0;
};

// "COMPUTER\user" of the running process, as journals note it.
std::string CurrentMachineName();
