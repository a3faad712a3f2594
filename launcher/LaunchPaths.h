// Where a launch finds its package and its program, and the box that names
// one it cannot find: the plain launch (Launcher.cpp) and the tracked one
// (Session.cpp) both start from these.
#pragma once

#include <string>

// Folder of the running Navolet.exe with exactly one trailing backslash;
// empty when the module path cannot be had.
std::string GetLauncherFolder();

// The program settingsFile (Navolet.ini) names, below launcherFolder.
std::string ProgramPathIn(const std::string& launcherFolder, const std::string& settingsFile);

// Shows the launcher's warning box, format naming one path (%s).
void ShowPathWarning(const char* format, const std::string& path);
