// Runs a program inside a job object and waits, bounded or not, until it
// and every process it started have ended: installers often hand the real
// work to a child and exit first, and a registry import must be finished
// before the program that reads it starts. Used by the capture's installer
// run, by the launcher's registry-file import and by the launcher's wait
// for the packaged program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "UniqueHandle.h"

struct ProcessRunOptions {
  DWORD TimeoutMs = INFINITE;  // the whole tree's time
  bool Hidden = false;         // no window for the started program
  std::string WorkingFolder;   // empty: the caller's current folder
  // About twice a second while waiting, before the time is looked at.
  std::function<void()> OnTick;
};

struct ProcessOutcome {
  bool Started = false;
  DWORD StartError = 0;  // GetLastError of the failed start
  DWORD ExitCode = 0;    // of the started process itself
  bool TimedOut = false;
};

// One command line (UTF-8) from separate words, each quoted so that the C
// run-time of the started program splits it back into the same words.
std::string QuoteCommandLine(const std::vector<std::string>& words);

// The arguments of a command line (UTF-8) as given, after the program name
// (which is quoted or ends at the first blank) and the blanks after it.
// UTF-8 never puts a quote's or a blank's byte inside a character.
std::string ArgumentsOfCommandLine(const std::string& commandLine);

// A job object that can outlive one start. Named, it is shared: a second
// launcher of the same package adds its program to the first one's job,
// which waits until the last process of either has ended.
class ProcessJob {
 public:
  ProcessJob() = default;

  // Creates the job, or opens the existing job of that name (existed then
  // says so). An empty name makes a job of this object's own.
  // ERROR_SUCCESS or the system's error.
  DWORD Create(const std::string& name, bool* existed = nullptr);
  // Opens an existing named job to add processes to it.
  DWORD Open(const std::string& name);

  // Starts commandLine (UTF-8: program and arguments, quoted as they are to
  // reach the program) suspended, puts it in the job and lets it run. A
  // beforeResume that returns false ends the process before it has run a
  // single instruction; the outcome then says not started.
  ProcessOutcome Start(const std::string& commandLine, const ProcessRunOptions& options,
                       const std::function<bool()>& beforeResume = nullptr);

  // Processes in the job now, suspended ones included.
  DWORD ActiveProcesses() const;
  // Until no process is left in the job (true) or options.TimeoutMs; the
  // processes are left running then.
  bool WaitUntilEmpty(const ProcessRunOptions& options) const;
  // Ends every process in the job with exitCode and waits (bounded) until
  // they are gone.
  void EndAll(UINT exitCode) const;

  // Exit code of the process the last Start started, once it has ended.
  DWORD LastExitCode() const;

  HANDLE Get() const { return job_.Get(); }

 private:
  UniqueKernelHandle job_;
  UniqueKernelHandle port_;  // the job's completion port, when this object made it
  UniqueKernelHandle process_;
};

// Starts words[0] with the remaining words as its arguments (.bat and .cmd
// through the command interpreter) and waits for the whole process tree.
// When options.TimeoutMs runs out first, every process of the tree is
// ended before it returns (TimedOut).
ProcessOutcome RunProcessTreeAndWait(const std::vector<std::string>& words,
                                     const ProcessRunOptions& options = ProcessRunOptions());
