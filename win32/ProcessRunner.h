// Runs a program inside a job object and waits, bounded or not, until it
// and every process it started have ended: installers often hand the real
// work to a child and exit first, and a registry import must be finished
// before the program that reads it starts. Used by the capture's installer
// run and by the launcher's registry-file import.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct ProcessRunOptions {
  DWORD TimeoutMs = INFINITE;  // the whole tree's time; it is left running after
  bool Hidden = false;         // no window for the started program
  std::string WorkingFolder;   // empty: the caller's current folder
  std::function<void()> OnTick;  // about twice a second while waiting
};

struct ProcessOutcome {
  bool Started = false;
  DWORD StartError = 0;  // GetLastError of the failed start
  DWORD ExitCode = 0;    // of the started process itself
  bool TimedOut = false;
};

// One command line from separate words, each quoted so that the C run-time
// of the started program splits it back into the same words.
std::string QuoteCommandLine(const std::vector<std::string>& words);

// Starts words[0] with the remaining words as its arguments (.bat and .cmd
// through the command interpreter) and waits for the whole process tree.
ProcessOutcome RunProcessTreeAndWait(const std::vector<std::string>& words,
                                     const ProcessRunOptions& options = ProcessRunOptions());
