// The captured system files, launcher side: each system-file folder of the
// package is copied back into its folder on the machine, overwriting what
// is there. Failures are passed over file by file.
#pragma once

#include <string>
#include <vector>

// One folder of captured system files and where its files go.
struct SystemFolderPair {
  std::string PackageFolder;  // launcher folder\KelpRegSystem32\System32
  std::string TargetFolder;   // the machine's system folder, no trailing backslash
};

// The package's system-file folders below launcherFolder and their places
// on this machine. A folder too long for the narrow file functions, or a
// system folder that cannot be had, is left out.
std::vector<SystemFolderPair> SystemFolderPairs(const std::string& launcherFolder);

// Copies every pair's package tree back (see CopyTree).
void RestoreSystemFiles(const std::string& launcherFolder);

// The walk below RestoreSystemFiles: every file under currentFolder (depth
// first) goes to the same relative place below systemFolder. Entries whose
// paths are too long for the narrow file functions are skipped.
void CopyTree(const std::string& systemFolder, const std::string& packageFolder,
              const std::string& currentFolder);
// Copies one package file to systemFolder + its path behind packageFolder.
// No folder is created: a file whose subfolder is missing stays behind.
void RestoreFile(const std::string& packageFolder, const std::string& filePath,
                 const std::string& systemFolder);

// A file the restore would copy: the same walk as CopyTree, keeping only
// the files whose folder exists on the machine (the others are never
// copied, so nothing about them needs noting).
struct SystemFileCopy {
  std::string Source;  // in the package
  std::string Target;  // on the machine
};
std::vector<SystemFileCopy> ListSystemFileCopies(const std::vector<SystemFolderPair>& pairs);
