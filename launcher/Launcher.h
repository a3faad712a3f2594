// Navolet's start-up: restore the package's registry and system files from
// the launcher's own folder, then start the program named in Navolet.ini.
#pragma once

#include <string>

// Folder of the running Navolet.exe with exactly one trailing backslash;
// empty when the module path cannot be had.
std::string GetLauncherFolder();

// Value of path in section ExePro of the settings file (at most 259
// bytes); empty when the file, section or key is missing.
std::string ReadProgramPath(const std::string& settingsFilePath);

// The whole pass after the framework start; returns the exit code.
int RunLauncher();
