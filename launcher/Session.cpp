#include "Session.h"

#include <windows.h>

#include <vector>

#include "FileSystem.h"
#include "Journal.h"
#include "LaunchPaths.h"
#include "MbcsText.h"
#include "PackageEnvironment.h"
#include "PackageLayout.h"
#include "ProcessRunner.h"
#include "TrackedRestore.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// A console that only this process uses was made for it (a start from
// Explorer); it would stay on screen, empty, as long as the program runs.
// A console shared with a command prompt stays.
void LeaveOwnConsole() {
  DWORD processes[2] = {};
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = mbcs::FindLastBackslash(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

ProcessRunOptions ProgramOptions(const std::string& programPath) {
  ProcessRunOptions options;
  options.WorkingFolder = FolderOf(programPath);
  return options;
}

std::string ProgramCommandLine(const std::string& programPath) {
  // The command line as the system holds it, in UTF-16: every character
  // of the arguments reaches the program unchanged.
  const std::string arguments = ArgumentsOfCommandLine(Utf8(GetCommandLineW()));
  const std::string program = QuoteCommandLine({programPath});
  return arguments.empty() ? program : program + " " + arguments;
}

// The package's environment, set in this launcher just before its program
// starts, and only once: a second start that becomes the primary launch
// (the first one ended meanwhile) must not extend PATH twice.
class ProgramEnvironment {
 public:
  ProgramEnvironment(const std::string& launcherFolder, const std::string& settingsFile)
      : launcherFolder_(launcherFolder), settingsFile_(settingsFile) {}
  void Apply() {
    if (applied_) return;
    applied_ = true;
    ApplyPackageEnvironment(launcherFolder_, settingsFile_);
  }

 private:
  std::string launcherFolder_;
  std::string settingsFile_;
  bool applied_ = false;
};

bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// The exit code of a tracked launch that did not start its program because
// it could not write its journal.
constexpr int kNotStarted = 2;

// The launch that owns the package's restore: it holds the mutex.
class PrimaryLaunch {
 public:
  PrimaryLaunch(const std::string& launcherFolder, const SessionSettings& settings,
                const SessionObjectNames& names, HANDLE ready)
      : names_(names),
        ready_(ready),
        restore_(launcherFolder, TrackedRestoreOptions{settings.CleanUp, settings.SaveSettings}) {}

  int Run(const std::string& programPath, ProgramEnvironment& environment) {
    bool existed = false;
    const DWORD jobError = job_.Create(names_.Job, &existed);
    if (jobError != ERROR_SUCCESS) {
      // Without the job this launch cannot tell when the program and its
      // children have ended, nor whether an unfinished launch's program
      // still runs: a clean-up could pull the package out from under them.
      restore_.AddNote("无法创建作业对象，未作任何更改，也未启动程序（错误 " +
                       std::to_string(jobError) + "）");
      return 1;
    }
    bool adopted = false;
    JournalState state = JournalState::Planned;
    if (restore_.FindUnfinished(state)) {
      // The launch that left the journal was killed, but its program runs
      // on in the job: its restore is still in place and is cleaned up
      // together with this launch's.
      adopted = existed && state == JournalState::Restored && job_.ActiveProcesses() > 0;
      if (adopted) {
        restore_.AdoptUnfinished();
      } else {
        restore_.FinishUnfinished();
      }
    }
    if (!adopted && !PathExists(programPath)) {
      ShowPathWarning("找不到启动程序（%s），请检查！", programPath);
      return 0;
    }
    if (!adopted && !restore_.Restore()) {
      ShowPathWarning("%s\n没有这份记录，程序结束后就无法恢复本机，因此未作任何改动，也未启动程序。",
                      restore_.Refusal());
      return kNotStarted;
    }
    if (PathExists(programPath)) {
      environment.Apply();
      const ProcessOutcome started = job_.Start(ProgramCommandLine(programPath), ProgramOptions(programPath));
      if (!started.Started) {
        restore_.AddNote("无法启动程序：" + programPath + "（错误 " + std::to_string(started.StartError) + "）");
      }
    }
    SetEvent(ready_);
    WaitForEveryProgram();
    restore_.Finish();
    return restore_.RestoreComplete() ? 0 : 1;
  }

 private:
  // A second start may add its program while the job empties: it checks
  // the ready event after its program is in the job, this launch clears
  // the event before it checks the job, so one of the two always sees the
  // other (the second start then waits for this launch to end instead).
  void WaitForEveryProgram() {
    for (;;) {
      job_.WaitUntilEmpty(ProcessRunOptions());
      ResetEvent(ready_);
      if (job_.ActiveProcesses() == 0) return;
      SetEvent(ready_);
    }
  }

  SessionObjectNames names_;
  HANDLE ready_;
  ProcessJob job_;
  TrackedRestore restore_;
};

enum class SecondStart { Started, BecamePrimary, Failed };

// A launch while another from the same folder runs: its program joins the
// running launch's job, so that launch waits for it too, and nothing is
// restored or cleaned up here. When the running launch ends first, this
// one takes the mutex and becomes the primary launch itself.
SecondStart StartBesideRunningLaunch(const std::string& programPath, const SessionObjectNames& names,
                                     HANDLE mutex, HANDLE ready, ProgramEnvironment& environment) {
  for (;;) {
    HANDLE waits[2] = {ready, mutex};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1 || woken == WAIT_ABANDONED_0 + 1) return SecondStart::BecamePrimary;
    if (woken != WAIT_OBJECT_0) return SecondStart::Failed;
    ProcessJob job;
    if (job.Open(names.Job) != ERROR_SUCCESS) {
      // The running launch is past its program: wait for it to end.
      const DWORD owned = WaitForSingleObject(mutex, INFINITE);
      return owned == WAIT_OBJECT_0 || owned == WAIT_ABANDONED ? SecondStart::BecamePrimary
                                                               : SecondStart::Failed;
    }
    // The program inherits this launcher's environment, not the first one's.
    environment.Apply();
    const ProcessOutcome outcome = job.Start(ProgramCommandLine(programPath), ProgramOptions(programPath),
                                             [ready] { return IsSet(ready); });
    if (outcome.Started) return SecondStart::Started;
    if (outcome.StartError != ERROR_CANCELLED) return SecondStart::Failed;
    // The running launch began its clean-up: wait until it has ended.
    const DWORD owned = WaitForSingleObject(mutex, INFINITE);
    return owned == WAIT_OBJECT_0 || owned == WAIT_ABANDONED ? SecondStart::BecamePrimary
                                                             : SecondStart::Failed;
  }
}

}  // namespace

// The W functions read Navolet.ini in either of its forms: the code page,
// or UTF-16 with a byte-order mark.
SessionSettings ReadSessionSettings(const std::string& settingsFile) {
  SessionSettings settings;
  const std::wstring file = Wide(settingsFile);
  const std::wstring section = Wide(package::kSessionSection);
  std::vector<wchar_t> keys(4096, L'\0');
  settings.Present =
      GetPrivateProfileSectionW(section.c_str(), keys.data(), static_cast<DWORD>(keys.size()), file.c_str()) > 0;
  settings.CleanUp = GetPrivateProfileIntW(section.c_str(), Wide(package::kCleanUpKey).c_str(), 1, file.c_str()) != 0;
  settings.SaveSettings =
      GetPrivateProfileIntW(section.c_str(), Wide(package::kSaveSettingsKey).c_str(), 1, file.c_str()) != 0;
  return settings;
}

SessionObjectNames SessionNamesFor(const std::string& launcherFolder) {
  const std::string id = FolderFingerprint(launcherFolder, SystemCodePage());
  return {"Local\\QuillanNavolet-" + id, "Local\\QuillanNavoletJob-" + id,
          "Local\\QuillanNavoletReady-" + id};
}

int RunSession(const std::string& launcherFolder, const std::string& settingsFile,
               const SessionSettings& settings) {
  const std::string programPath = ProgramPathIn(launcherFolder, settingsFile);
  const SessionObjectNames names = SessionNamesFor(launcherFolder);
  ProgramEnvironment environment(launcherFolder, settingsFile);
  UniqueKernelHandle mutex(CreateMutexW(nullptr, FALSE, Wide(names.Mutex).c_str()));
  UniqueKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, Wide(names.Ready).c_str()));
  if (!mutex || !ready) return 1;
  const DWORD owned = WaitForSingleObject(mutex.Get(), 0);
  if (owned == WAIT_TIMEOUT) {
    if (!PathExists(programPath)) {
      ShowPathWarning("找不到启动程序（%s），请检查！", programPath);
      return 0;
    }
    switch (StartBesideRunningLaunch(programPath, names, mutex.Get(), ready.Get(), environment)) {
      case SecondStart::Started:
        return 0;
      case SecondStart::Failed:
        return 1;
      case SecondStart::BecamePrimary:
        break;
    }
  } else if (owned != WAIT_OBJECT_0 && owned != WAIT_ABANDONED) {
    return 1;
  }
  // A launch whose owner was killed leaves the mutex abandoned: the
  // journal it left is found below.
  LeaveOwnConsole();
  ResetEvent(ready.Get());
  PrimaryLaunch launch(launcherFolder, settings, names, ready.Get());
  const int code = launch.Run(programPath, environment);
  ReleaseMutex(mutex.Get());
  return code;
}
