#include "ProcessRunner.h"

#include "MbcsText.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

constexpr DWORD kTickMs = 500;
// How long ending a job's processes may take before the caller goes on.
constexpr DWORD kEndWaitMs = 10000;

std::string QuoteWord(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  // Backslashes are literal unless they come before a quote: those and the
  // ones before the closing quote are doubled. The word is UTF-8, stepped
  // by characters: each one is copied whole, and only a real backslash or
  // quote counts as one.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (std::size_t pos = 0; pos < word.size();) {
    const std::size_t length = mbcs::CharLength(word, pos);
    if (length == 1 && word[pos] == '\\') {
      ++backslashes;
      ++pos;
      continue;
    }
    quoted.append(length == 1 && word[pos] == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.append(word, pos, length);
    pos += length;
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
  const std::string comspec = EnvironmentVariable("ComSpec");
  return QuoteWord(comspec.empty() ? "cmd.exe" : comspec) + " /d /c \"" + command + "\"";
}

DWORD ActiveProcessesOf(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                 sizeof accounting, nullptr)) {
    return 0;
  }
  return accounting.ActiveProcesses;
}

// The job's completion port announces the last process; the process count
// is polled as well, in case that message never comes (a job opened by
// name has no port of this process). False on timeout.
bool WaitForJob(HANDLE job, HANDLE port, const ProcessRunOptions& options) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED overlapped = nullptr;
    if (port != nullptr) {
      if (GetQueuedCompletionStatus(port, &message, &key, &overlapped, kTickMs) &&
          key == reinterpret_cast<ULONG_PTR>(job) &&
          message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO && ActiveProcessesOf(job) == 0) {
        return true;
      }
    } else {
      Sleep(kTickMs);
    }
    if (ActiveProcessesOf(job) == 0) return true;
    // Ticks before the time is looked at: every poll gets its tick, the
    // last one of a bounded wait too.
    if (options.OnTick) options.OnTick();
    if (options.TimeoutMs != INFINITE && GetTickCount64() - start >= options.TimeoutMs) return false;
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

std::string ArgumentsOfCommandLine(const std::string& commandLine) {
  std::size_t pos = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    const std::size_t close = commandLine.find('"', 1);
    pos = close == std::string::npos ? commandLine.size() : close + 1;
  } else {
    while (pos < commandLine.size() && commandLine[pos] != ' ' && commandLine[pos] != '\t') ++pos;
  }
  while (pos < commandLine.size() && (commandLine[pos] == ' ' || commandLine[pos] == '\t')) ++pos;
  return commandLine.substr(pos);
}

DWORD ProcessJob::Create(const std::string& name, bool* existed) {
  port_.Reset();
  const std::wstring wideName = Wide(name);
  job_.Reset(CreateJobObjectW(nullptr, name.empty() ? nullptr : wideName.c_str()));
  const DWORD error = GetLastError();
  if (existed) *existed = job_ && error == ERROR_ALREADY_EXISTS;
  if (!job_) return error;
  // A job can tell one completion port about its processes, and the one
  // that made it is the one that waits.
  if (error != ERROR_ALREADY_EXISTS) {
    port_.Reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
    association.CompletionKey = job_.Get();
    association.CompletionPort = port_.Get();
    if (!port_ || !SetInformationJobObject(job_.Get(), JobObjectAssociateCompletionPortInformation,
                                           &association, sizeof association)) {
      port_.Reset();
    }
  }
  return ERROR_SUCCESS;
}

DWORD ProcessJob::Open(const std::string& name) {
  port_.Reset();
  job_.Reset(OpenJobObjectW(JOB_OBJECT_ASSIGN_PROCESS | JOB_OBJECT_QUERY, FALSE, Wide(name).c_str()));
  return job_ ? ERROR_SUCCESS : GetLastError();
}

ProcessOutcome ProcessJob::Start(const std::string& commandLine, const ProcessRunOptions& options,
                                 const std::function<bool()>& beforeResume) {
  ProcessOutcome outcome;
  if (!job_ || commandLine.empty()) {
    outcome.StartError = job_ ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    return outcome;
  }
  // CreateProcessW may write into the command line: a copy of its own.
  std::wstring writable = Wide(commandLine);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (options.Hidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION info = {};
  const std::wstring folder = Wide(options.WorkingFolder);
  // Suspended until it is in the job, so not even its first child escapes.
  if (!CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | (options.Hidden ? CREATE_NO_WINDOW : 0), nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    outcome.StartError = GetLastError();
    return outcome;
  }
  UniqueKernelHandle process(info.hProcess), thread(info.hThread);
  if (!AssignProcessToJobObject(job_.Get(), process.Get())) {
    outcome.StartError = GetLastError();
    TerminateProcess(process.Get(), 1);
    return outcome;
  }
  if (beforeResume && !beforeResume()) {
    outcome.StartError = ERROR_CANCELLED;
    TerminateProcess(process.Get(), 1);
    WaitForSingleObject(process.Get(), INFINITE);
    return outcome;
  }
  outcome.Started = true;
  ResumeThread(thread.Get());
  process_ = std::move(process);
  return outcome;
}

DWORD ProcessJob::LastExitCode() const {
  DWORD code = 0;
  if (process_) {
    WaitForSingleObject(process_.Get(), INFINITE);
    GetExitCodeProcess(process_.Get(), &code);
  }
  return code;
}

DWORD ProcessJob::ActiveProcesses() const { return job_ ? ActiveProcessesOf(job_.Get()) : 0; }

bool ProcessJob::WaitUntilEmpty(const ProcessRunOptions& options) const {
  return job_ && WaitForJob(job_.Get(), port_.Get(), options);
}

void ProcessJob::EndAll(UINT exitCode) const {
  if (!job_ || !TerminateJobObject(job_.Get(), exitCode)) return;
  ProcessRunOptions bounded;
  bounded.TimeoutMs = kEndWaitMs;
  WaitForJob(job_.Get(), port_.Get(), bounded);
}

ProcessOutcome RunProcessTreeAndWait(const std::vector<std::string>& words,
                                     const ProcessRunOptions& options) {
  ProcessOutcome outcome;
  ProcessJob job;
  if (words.empty()) {
    outcome.StartError = ERROR_INVALID_PARAMETER;
    return outcome;
  }
  const DWORD created = job.Create("");
  if (created != ERROR_SUCCESS) {
    outcome.StartError = created;
    return outcome;
  }
  outcome = job.Start(CommandLineFor(words), options);
  if (!outcome.Started) return outcome;
  if (!job.WaitUntilEmpty(options)) {
    // Left running, a registry import that hangs could still write after
    // the launcher has gone on, even after its clean-up.
    outcome.TimedOut = true;
    job.EndAll(ERROR_TIMEOUT);
    return outcome;
  }
  outcome.ExitCode = job.LastExitCode();
  return outcome;
}
