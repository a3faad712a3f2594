// Runs the installer of an unattended capture inside a job object and
// waits until it and every process it started have ended: installers
// often hand the real work to a child and exit first.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct InstallerOutcome {
  bool Started = false;
  DWORD StartError = 0;  // GetLastError of the failed start
  DWORD ExitCode = 0;    // of the installer process itself
};

// One command line from separate words, each quoted so that the C run-time
// of the started program splits it back into the same words.
std::string QuoteCommandLine(const std::vector<std::string>& words);

// Starts words[0] with the remaining words as its arguments (.bat and .cmd
// through the command interpreter) and waits for the whole process tree.
// onTick is called about twice a second while waiting.
InstallerOutcome RunInstallerAndWait(const std::vector<std::string>& words,
                                     const std::function<void()>& onTick);
