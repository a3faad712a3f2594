// The captured system files, launcher side: the package's
// KelpRegSystem32\System32 tree is copied back into the system folder,
// overwriting what is there. Failures are passed over file by file.
#pragma once

#include <string>

// Copies launcherFolder\KelpRegSystem32\System32 back into the system
// folder. A package folder too long for the narrow file functions restores
// nothing.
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
