// Navolet's start-up: restore the package's registry and system files from
// the launcher's own folder, then start the program named in Navolet.ini.
// A tracked launch (launcher/Session.h) also waits for the program and puts
// the machine back afterwards.
#pragma once

#include <string>

// Folder of the running Navolet.exe with exactly one trailing backslash;
// empty when the module path cannot be had.
std::string GetLauncherFolder();

// Value of path in section ExePro of the settings file (at most 259
// bytes); empty when the file, section or key is missing.
std::string ReadProgramPath(const std::string& settingsFilePath);

// Shows the launcher's warning box, format naming one path (%s).
void ShowPathWarning(const char* format, const std::string& path);

// The whole pass after the framework start; returns the exit code. A
// Navolet.ini with a [Session] section makes it a tracked launch
// (Session.h); without one the launcher restores, starts the program
// through the shell and exits.
int RunLauncher();
