// The package's environment variables (Navolet.ini's [Environment]) for
// the program: set in this launcher's own environment, which the program
// inherits, before it is started. Nothing is written into the machine's
// or the user's environment keys: the host is as it was once the program
// ends.
#pragma once

#include <string>

// Sets each variable of settingsFile's [Environment] section, in the
// section's order: every %VAR% of its value expanded first (%PATH% is the
// value this process has, the host's, or one an earlier line set), then
// every install-directory placeholder, to launcherFolder's spellings as
// the registry restore puts them, so a folder name holding '%' is not
// expanded again. An empty value removes the variable; a line without '='
// or without a name is skipped.
void ApplyPackageEnvironment(const std::string& launcherFolder, const std::string& settingsFile);
