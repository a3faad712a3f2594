// The launcher's registry restore: the content file's records, then the
// operator's registry files, from the launcher folder's package.
#pragma once

#include <string>

// Writes KelpRegSystem32\Registry\KelpReg.fcr below launcherFolder back
// into the registry and imports the *.reg files beside it. Reports nothing.
void RestoreRegistry(const std::string& launcherFolder);

// Has the registry editor import every *.reg file of registryFolder, one
// after another, each awaited (bounded) so the program started afterwards
// finds its settings. Paths too long for the narrow functions are skipped.
void ImportRegistryFiles(const std::string& registryFolder);

// How long one registry-editor import may take before the next step goes on.
constexpr unsigned long kRegistryImportTimeoutMs = 60000;
