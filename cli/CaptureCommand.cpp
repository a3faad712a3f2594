#include "CaptureCommand.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "ConsoleText.h"
#include "FileSystem.h"
#include "InstallerRun.h"
#include "PackageFiles.h"
#include "PackageOutput.h"
#include "PathJoin.h"
#include "UniqueHandle.h"
#include "WatchRegAndDir.h"

namespace {

constexpr DWORD kProgressTickMs = 500;
// Without a console (a pipe, a log file) a progress line every few seconds.
constexpr ULONGLONG kPlainProgressEveryMs = 5000;

// Passes every report of a registry watcher on to the orchestrator and
// counts the values reported, so the summary can tell how many of them
// the content file refused.
class ValueCounter : public IWatchRegSink {
 public:
  void SetTarget(IWatchRegSink* target) { target_ = target; }
  void OnFirstSnapshotDone(IWatchReg* watcher) override { target_->OnFirstSnapshotDone(watcher); }
  void OnSecondSnapshotDone(IWatchReg* watcher) override {
    target_->OnSecondSnapshotDone(watcher);
  }
  void OnNewKey(IWatchReg* watcher, HKEY root, const std::string& keyPath) override {
    target_->OnNewKey(watcher, root, keyPath);
  }
  void OnNewValue(IWatchReg* watcher, HKEY root, const std::string& keyPath,
                  const std::string& valueName) override {
    ++values_;
    target_->OnNewValue(watcher, root, keyPath, valueName);
  }
  void OnCompareDone(IWatchReg* watcher) override { target_->OnCompareDone(watcher); }

  std::size_t ValuesReported() const { return values_.load(); }

 private:
  IWatchRegSink* target_ = nullptr;
  std::atomic<std::size_t> values_{0};
};

// One capture: the orchestrator, and the dialog's part of the sequence
// (the second scan's notification sets up the content store and starts
// the compares, on the worker thread that brought it).
class CaptureSession : public IWatchRegAndDirSink {
 public:
  explicit CaptureSession(const std::string& installDir) : installDir_(installDir) {
    Watcher.Sink = this;
    valueCounter_.SetTarget(&Watcher);
  }

  void OnFirstScanDone() override { SetEvent(firstScanDone_.Get()); }
  void OnSecondScanDone() override {
    Watcher.InstallDir = installDir_;
    Watcher.WatchedDir.SetDirectory(Watcher.InstallDir);
    Watcher.RegFile.SetDirectory(Watcher.InstallDir);
    // No worker of either registry watcher runs between its second
    // snapshot and its compare, so its sink can change here.
    Watcher.UserReg.SetSink(&valueCounter_);
    Watcher.MachineReg.SetSink(&valueCounter_);
    Watcher.UserReg.StartCompare();
    Watcher.MachineReg.StartCompare();
    Watcher.SystemDir.StartCompare();
    SetEvent(secondScanDone_.Get());
  }
  void OnCompareDone() override { SetEvent(compareDone_.Get()); }

  HANDLE FirstScanDone() const { return firstScanDone_.Get(); }
  HANDLE SecondScanDone() const { return secondScanDone_.Get(); }
  HANDLE CompareDone() const { return compareDone_.Get(); }
  std::size_t ValuesReported() const { return valueCounter_.ValuesReported(); }

 private:
  std::string installDir_;
  UniqueKernelHandle firstScanDone_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  UniqueKernelHandle secondScanDone_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  UniqueKernelHandle compareDone_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  ValueCounter valueCounter_;

 public:
  // Declared last: destroyed first, so no worker outlives the counter or
  // the events it reports into.
  WatchRegAndDir Watcher;
};

bool StandardErrorIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// The progress of one phase on standard error: the live count of entries
// each watcher has listed and the time the phase has taken.
class PhaseProgress {
 public:
  PhaseProgress(const char* phase, const WatchRegAndDir* watcher)
      : phase_(phase), watcher_(watcher), start_(GetTickCount64()),
        console_(StandardErrorIsConsole()), lastPrinted_(start_) {}

  void Tick() {
    const ULONGLONG now = GetTickCount64();
    if (console_) {
      std::fprintf(stderr, "\r%s", Line(now).c_str());
    } else if (now - lastPrinted_ >= kPlainProgressEveryMs) {
      std::fprintf(stderr, "%s\n", Line(now).c_str());
      lastPrinted_ = now;
    } else {
      return;
    }
    std::fflush(stderr);
  }

  void Finish() {
    std::fprintf(stderr, "%s%s，完成\n", console_ ? "\r" : "", Line(GetTickCount64()).c_str());
    std::fflush(stderr);
  }

 private:
  std::string Line(ULONGLONG now) const {
    char line[256];
    const double seconds = static_cast<double>(now - start_) / 1000.0;
    if (watcher_ == nullptr) {
      std::snprintf(line, sizeof line, "QuillanCli: [%s] 已用 %.1f 秒", phase_, seconds);
    } else {
      // The watchers count with atomics; reading them is safe while they run.
      const WatchRegAndDir& w = *watcher_;
      std::snprintf(line, sizeof line,
                    "QuillanCli: [%s] HKCU\\Software %zu 项，HKLM\\Software %zu 项，系统文件夹 %zu 项，"
                    "已用 %.1f 秒",
                    phase_, w.UserReg.EntriesListed(), w.MachineReg.EntriesListed(),
                    w.SystemDir.EntriesListed(), seconds);
    }
    return line;
  }

  const char* phase_;
  const WatchRegAndDir* watcher_;
  ULONGLONG start_;
  bool console_;
  ULONGLONG lastPrinted_;
};

void WaitWithProgress(HANDLE event, PhaseProgress& progress) {
  while (WaitForSingleObject(event, kProgressTickMs) == WAIT_TIMEOUT) progress.Tick();
  progress.Finish();
}

void WaitForEnter() {
  PrintNote("请现在安装软件，安装完成后按回车键继续……");
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
}

std::string PathCheckDetail(PackagePathCheck check, const std::string& installDir,
                            const std::string& program) {
  switch (check) {
    case PackagePathCheck::InstallDirMissing:
      return "安装目录不存在：" + installDir;
    case PackagePathCheck::InstallDirNotFolder:
      return "安装目录不是文件夹：" + installDir;
    case PackagePathCheck::ProgramMissing:
      return "执行程序不存在：" + program;
    case PackagePathCheck::ProgramIsFolder:
      return "执行程序是一个文件夹：" + program;
    case PackagePathCheck::ProgramOutsideInstallDir:
      return "执行程序 " + program + " 不在安装目录 " + installDir + " 之内";
    case PackagePathCheck::Accepted:
      break;
  }
  return std::string();
}

int RefusePaths(PackagePathCheck check, const std::string& installDir, const std::string& program) {
  PrintError(std::string(PackagePathMessage(check)) + "（" +
             PathCheckDetail(check, installDir, program) + "）");
  return 2;
}

bool InstallerCanBeFound(const std::string& installer) {
  char found[MAX_PATH + 1] = {};
  const DWORD length = SearchPathA(nullptr, installer.c_str(), ".exe", MAX_PATH, found, nullptr);
  return length != 0 && length <= MAX_PATH && !IsDirectory(found);
}

// The content file that the orchestrator saved must be complete: its size
// is what the records take.
bool ContentFileComplete(const ContentRegFile& file) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(file.FilePath().c_str(), GetFileExInfoStandard, &data)) return false;
  const unsigned long long size =
      (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return size == file.GetWriteSize();
}

void PrintSummary(const CaptureSession& session, const std::string& installDir,
                  const std::string& relativeProgram) {
  std::size_t keys = 0, values = 0;
  for (const auto& record : session.Watcher.RegFile.Records()) {
    if (record->Kind == ContentKindKey) ++keys;
    if (record->Kind == ContentKindValue) ++values;
  }
  const std::size_t reported = session.ValuesReported();
  const std::size_t refused = reported > values ? reported - values : 0;
  const std::size_t files = ListCapturedSystemFiles(installDir).size();
  char line[200];
  std::snprintf(line, sizeof line, "捕获完成：注册表键 %zu 个，值 %zu 个，系统文件 %zu 个，拒收的值 %zu 个",
                keys, values, files, refused);
  PrintNote(line);
  PrintNote("软件包位于 " + installDir + "（启动程序 " + CombinePath(installDir, kLauncherFileName) +
            "，执行程序 " + relativeProgram + "）");
}

// Runs the installer (or waits for the operator) between the two scans.
// Exit code 2 when the installer cannot be started, otherwise 0.
int RunInstallation(const CliArguments& arguments) {
  if (arguments.WaitEnter) {
    WaitForEnter();
    return 0;
  }
  PrintNote("运行安装程序：" + QuoteCommandLine(arguments.Installer));
  PhaseProgress progress("安装", nullptr);
  const InstallerOutcome outcome =
      RunInstallerAndWait(arguments.Installer, [&progress] { progress.Tick(); });
  if (!outcome.Started) {
    PrintError("无法启动安装程序 " + arguments.Installer[0] + "（错误 " +
               std::to_string(outcome.StartError) + "）");
    return 2;
  }
  progress.Finish();
  if (outcome.ExitCode != 0) {
    PrintNote("注意：安装程序的退出码为 " + std::to_string(outcome.ExitCode) + "，继续捕获");
  }
  return 0;
}

void RunSecondScanAndCompare(CaptureSession& session) {
  {
    PhaseProgress progress("第二次扫描", &session.Watcher);
    session.Watcher.UserReg.StartSecondSnapshot();
    session.Watcher.MachineReg.StartSecondSnapshot();
    session.Watcher.SystemDir.StartSecondSnapshot();
    WaitWithProgress(session.SecondScanDone(), progress);
  }
  PhaseProgress progress("比较并保存", nullptr);
  WaitWithProgress(session.CompareDone(), progress);
}

// The content file is saved by then; adds Navolet.ini and Navolet.exe.
// Exit code 1, with no launcher left behind, when anything is incomplete.
int WritePackage(const CaptureSession& session, const std::string& installDir,
                 const std::string& program) {
  if (!ContentFileComplete(session.Watcher.RegFile)) {
    PrintError("无法写入注册表内容文件 " + session.Watcher.RegFile.FilePath());
    return 1;
  }
  const PackageOutputResult output = WritePackageOutput(installDir, program);
  if (output.Complete()) return 0;
  // A launcher beside a missing or stale settings file would look like a
  // finished package.
  const std::string launcher = CombinePath(installDir, kLauncherFileName);
  DeleteFileA(launcher.c_str());
  PrintError(std::string("无法写入 ") +
             (output.SettingsWritten ? launcher : CombinePath(installDir, kSettingsFileName)) +
             "，软件包不完整");
  return 1;
}

}  // namespace

int RunCapture(const CliArguments& arguments) {
  const std::string installDir = FullInstallDir(arguments.InstallDir);
  const std::string program = FullPath(arguments.Program);
  if (installDir.empty() || program.empty()) {
    PrintError("无法识别的路径：" + (installDir.empty() ? arguments.InstallDir : arguments.Program));
    return 2;
  }
  // Whether the program lies inside the install directory is known before
  // anything is installed: refuse now rather than after a whole capture.
  const std::string relativeProgram = RelativeProgramPath(installDir, program);
  if (relativeProgram.empty()) {
    return RefusePaths(PackagePathCheck::ProgramOutsideInstallDir, installDir, program);
  }
  if (!arguments.WaitEnter && !InstallerCanBeFound(arguments.Installer[0])) {
    PrintError("无法启动安装程序 " + arguments.Installer[0] + "：找不到该文件");
    return 2;
  }

  CaptureSession session(installDir);
  {
    PhaseProgress progress("第一次扫描", &session.Watcher);
    session.Watcher.StartFirstScan();
    WaitWithProgress(session.FirstScanDone(), progress);
  }
  if (const int refused = RunInstallation(arguments)) return refused;
  const PackagePathCheck check = CheckPackagePaths(installDir, program);
  if (check != PackagePathCheck::Accepted) return RefusePaths(check, installDir, program);

  RunSecondScanAndCompare(session);
  if (const int failed = WritePackage(session, installDir, program)) return failed;
  PrintSummary(session, installDir, relativeProgram);
  return 0;
}
