// The captured system files, launcher side: each of the package's
// system-file folders is copied back into its system folder, overwriting
// what is there and making the subfolders the machine lacks (a 32-bit
// package's SysWOW64\drivers on a machine without one). Failures are
// passed over file by file.
#pragma once

#include <string>
#include <vector>

// One package folder and the folder its files go back into.
struct SystemFileTarget {
  std::string PackageFolder;
  std::string SystemFolder;
};

// Where a package's system files go on this machine. A package made on
// 64-bit Windows has a KelpRegSystem32\SysWOW64 folder: its System32 files
// go to the native system folder (through Sysnative from the 32-bit
// launcher), its SysWOW64 files to the 32-bit system folder, which 32-bit
// Windows does not have (they are skipped there). An older package, or one
// made on 32-bit Windows, has only System32: its files go to the system
// folder as GetSystemDirectory names it, as they always did.
std::vector<SystemFileTarget> SystemFileTargets(const std::string& launcherFolder);


// Copies every folder of SystemFileTargets back.
void RestoreSystemFiles(const std::string& launcherFolder);

// The plain launch's copy of one package folder: every file
// ForEachPackageFile (package/PackageFiles.h) walks goes to its place below
// targetFolder, failures passed over file by file.
void CopyPackageFolder(const std::string& packageFolder, const std::string& targetFolder);

// Copies a package file to its place on the machine, making the folders
// it lacks: the plain launch's copy, of system files and known folders'
// files alike. ERROR_SUCCESS or the copy's error.
unsigned long CopyPackageFile(const std::string& source, const std::string& target);

// A file the restore would copy: the same walk as RestoreSystemFiles over
// every folder of SystemFileTargets (the tracked launch's list).
struct SystemFileCopy {
  std::string Source;        // in the package
  std::string Target;        // on the machine
  std::string SystemFolder;  // the system folder it goes below: folders below it may be made
};
std::vector<SystemFileCopy> ListSystemFileCopies(const std::string& launcherFolder);
