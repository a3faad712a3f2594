// The launcher's registry restore: the content file's records, then the
// operator's registry files, from the launcher folder's package.
#pragma once

#include <string>
#include <vector>

#include "ContentFileStore.h"
#include "RegFileReader.h"

struct RegistryRestoreOutcome {
  ContentLoadResult Load;        // the content file
  bool RecordsRestored = false;  // every record written
  int FilesImported = 0;         // registry files the editor finished
  int FilesFailed = 0;           // not started, or not finished in time
};

// Writes KelpRegSystem32\Registry\KelpReg.fcr below launcherFolder back
// into the registry (keys it creates are volatile) and imports the *.reg
// files beside it.
RegistryRestoreOutcome RestoreRegistry(const std::string& launcherFolder);

// The *.reg files of registryFolder in the order the import takes them.
std::vector<std::string> ListRegistryFiles(const std::string& registryFolder);

// What a registry file will do when imported: its entries as the registry
// editor reads them, names in UTF-8: a REGEDIT4 file is in the system code
// page, a "Windows Registry Editor Version 5.00" one in UTF-16 with a
// byte-order mark. False when the file cannot be read.
bool ReadRegistryFile(const std::string& path, RegFileReadResult& result);

// Has the registry editor import every *.reg file of registryFolder, one
// after another, each awaited (bounded) so the program started afterwards
// finds its settings.
// Counts go into outcome; the files that failed into failed, when given.
void ImportRegistryFiles(const std::string& registryFolder, RegistryRestoreOutcome& outcome,
                         std::vector<std::string>* failed = nullptr);

// The registry editor of the running Windows, by its full path: a
// regedit.exe in the package or the current folder must never run instead.
std::string RegistryEditorPath();

// How long one registry-editor import may take; then the editor and
// whatever it started are ended, so nothing writes behind the next step.
constexpr unsigned long kRegistryImportTimeoutMs = 60000;
