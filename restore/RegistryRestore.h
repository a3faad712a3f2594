// The launcher's registry restore: the content file's records, then the
// operator's registry files, from the launcher folder's package.
#pragma once

#include <string>

#include "ContentFileStore.h"

struct RegistryRestoreOutcome {
  ContentLoadResult Load;        // the content file
  bool RecordsRestored = false;  // every record written
  int FilesImported = 0;         // registry files the editor finished
  int FilesFailed = 0;           // not started, or not finished in time
};

// Writes KelpRegSystem32\Registry\KelpReg.fcr below launcherFolder back
// into the registry and imports the *.reg files beside it.
RegistryRestoreOutcome RestoreRegistry(const std::string& launcherFolder);

// Has the registry editor import every *.reg file of registryFolder, one
// after another, each awaited (bounded) so the program started afterwards
// finds its settings. Paths too long for the narrow functions are skipped.
// Counts go into outcome.
void ImportRegistryFiles(const std::string& registryFolder, RegistryRestoreOutcome& outcome);

// The registry editor of the running Windows, by its full path: a
// regedit.exe in the package or the current folder must never run instead.
std::string RegistryEditorPath();

// How long one registry-editor import may take before the next step goes on.
constexpr unsigned long kRegistryImportTimeoutMs = 60000;
