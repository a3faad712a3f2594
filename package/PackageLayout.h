// The names of a package's layout, shared by everything that writes or
// reads a package: the capture, the package output, the launcher and
// QuillanCli. Portable.
//
//   <install directory>             the package
//     Navolet.exe                   the launcher
//     Navolet.ini                   [ExePro] path=<program, relative>
//                                   [Session] CleanUp=1 SaveSettings=1
//                                   [Environment] NAME=value per variable
//                                   the installation added
//     KelpRegSystem32               captured state:
//       Registry\KelpReg.fcr        the captured keys and values
//       Registry\KelpReg.codepage   the code page of KelpReg.fcr's texts
//                                   (ASCII digits); only beside a file
//                                   in the code-page form
//       Registry\*.reg              the operator's own registry files
//       RelocatedFiles.txt          the package's files that name its folder,
//                                   rewritten at each launch (RelocationList.h)
//       System32\...                the captured files of the system folder
//       SysWOW64\...                those of the 32-bit system folder of 64-bit
//                                   Windows (the folder is made by every capture
//                                   on 64-bit Windows, even when empty)
//       AppData\...                 the captured files of the known folders,
//       LocalAppData\...            one folder per token (KnownFolderTokens.h),
//       ProgramData\...             at their paths below the known folder;
//       CommonFiles\...             only the tokens a capture found files for
//       CommonFilesX86\...
//       ProgramFiles\...
//       ProgramFilesX86\...
//       Fonts\...                  the captured fonts of the Fonts folder: loaded
//                                   for a tracked launch's session, never copied
//     Navolet.journal               while a tracked launch runs: what it
//     Navolet.backup\               changed on the machine, and the old
//                                   copies of the files it replaced
//     Navolet.log                   what a tracked launch could not do
//     Navolet.journal.bad           a journal that could not be read, set
//     Navolet.backup.bad\           aside with its old copies (.bad2 ...)
//
// A package folder that cannot be written, or that holds another
// computer's journal, has the journal, the old copies and the log in the
// user's own folder instead (restore/JournalStore.h).
#pragma once

#include <string>

namespace package {

constexpr char kPackageFolder[] = "KelpRegSystem32";
constexpr char kRegistryFolder[] = "KelpRegSystem32\\Registry";
constexpr char kSystemFilesFolder[] = "KelpRegSystem32\\System32";
constexpr char kWow64SystemFilesFolder[] = "KelpRegSystem32\\SysWOW64";
// The folder of a known-folder token's files: kPackageFolder\<token>.
inline std::string KnownFolderFilesFolder(const char* token) {
  return std::string(kPackageFolder) + "\\" + token;
}
constexpr char kContentFile[] = "KelpRegSystem32\\Registry\\KelpReg.fcr";
constexpr char kContentFileName[] = "KelpReg.fcr";
constexpr char kCodePageRecord[] = "KelpRegSystem32\\Registry\\KelpReg.codepage";
constexpr char kCodePageRecordName[] = "KelpReg.codepage";
constexpr char kRelocatedFilesList[] = "KelpRegSystem32\\RelocatedFiles.txt";
constexpr char kSettingsFileName[] = "Navolet.ini";
constexpr char kLauncherFileName[] = "Navolet.exe";
constexpr char kSettingsSection[] = "ExePro";
constexpr char kProgramKey[] = "path";

// The tracked launch (launcher/Session.h). Without this section the
// launcher restores, starts the program and exits.
constexpr char kSessionSection[] = "Session";
constexpr char kCleanUpKey[] = "CleanUp";            // journal, wait, put the machine back
constexpr char kSaveSettingsKey[] = "SaveSettings";  // store the program's keys back in the package

// The environment variables the launcher sets for the program, one
// "NAME=value" line each (content/EnvironmentDelta.h), in its own process
// only: %VAR% references expand on the launching machine, the
// install-directory placeholders to the launcher folder.
constexpr char kEnvironmentSection[] = "Environment";

constexpr char kJournalFileName[] = "Navolet.journal";
constexpr char kJournalBackupFolder[] = "Navolet.backup";
constexpr char kJournalLogFileName[] = "Navolet.log";

}  // namespace package
