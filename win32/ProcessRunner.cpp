#include "ProcessRunner.h"

#include <cstdlib>

#include "MbcsText.h"
#include "UniqueHandle.h"

namespace {

constexpr DWORD kTickMs = 500;

std::string QuoteWord(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  // Backslashes are literal unless they come before a quote: those and the
  // ones before the closing quote are doubled.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

bool IsBatchFile(const std::string& path) {
  const std::string lower = mbcs::ToLowerLatin(path);
  auto endsWith = [&](const char* suffix) {
    const std::string s = suffix;
    return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
  };
  return endsWith(".bat") || endsWith(".cmd");
}

// cmd /c strips the first and the last quote of the rest of its line when
// that line starts with one, so the whole quoted command goes in a pair
// of quotes of its own.
std::string CommandLineFor(const std::vector<std::string>& words) {
  const std::string command = QuoteCommandLine(words);
  if (!IsBatchFile(words[0])) return command;
  const char* comspec = std::getenv("ComSpec");
  return QuoteWord(comspec && *comspec ? comspec : "cmd.exe") + " /d /c \"" + command + "\"";
}

bool AllProcessesEnded(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
  return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr) &&
         accounting.ActiveProcesses == 0;
}

// The job's completion port announces the last process; the process count
// is polled as well, in case that message never comes. False on timeout.
bool WaitForJob(HANDLE job, HANDLE port, const ProcessRunOptions& options) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    if (GetQueuedCompletionStatus(port, &message, &key, &overlapped, kTickMs) &&
        key == reinterpret_cast<ULONG_PTR>(job) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
      return true;
    }
    if (AllProcessesEnded(job)) return true;
    if (options.TimeoutMs != INFINITE && GetTickCount64() - start >= options.TimeoutMs) return false;
    if (options.OnTick) options.OnTick();
  }
}

}  // namespace

std::string QuoteCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += QuoteWord(word);
  }
  return line;
}

ProcessOutcome RunProcessTreeAndWait(const std::vector<std::string>& words,
                                     const ProcessRunOptions& options) {
  ProcessOutcome outcome;
  UniqueKernelHandle job(CreateJobObjectA(nullptr, nullptr));
  UniqueKernelHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!job || !port || words.empty()) {
    outcome.StartError = GetLastError();
    return outcome;
  }
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
  association.CompletionKey = job.Get();
  association.CompletionPort = port.Get();
  SetInformationJobObject(job.Get(), JobObjectAssociateCompletionPortInformation, &association,
                          sizeof association);

  std::string commandLine = CommandLineFor(words);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  if (options.Hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION info = {};
  const char* folder = options.WorkingFolder.empty() ? nullptr : options.WorkingFolder.c_str();
  // Suspended until it is in the job, so not even its first child escapes.
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | (options.Hidden ? CREATE_NO_WINDOW : 0), nullptr, folder,
                      &startup, &info)) {
    outcome.StartError = GetLastError();
    return outcome;
  }
  UniqueKernelHandle process(info.hProcess), thread(info.hThread);
  if (!AssignProcessToJobObject(job.Get(), process.Get())) {
    outcome.StartError = GetLastError();
    TerminateProcess(process.Get(), 1);
    return outcome;
  }
  outcome.Started = true;
  ResumeThread(thread.Get());
  if (!WaitForJob(job.Get(), port.Get(), options)) {
    outcome.TimedOut = true;
    return outcome;
  }
  WaitForSingleObject(process.Get(), INFINITE);
  GetExitCodeProcess(process.Get(), &outcome.ExitCode);
  return outcome;
}
