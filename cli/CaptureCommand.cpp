/*
 * Runs one capture from the command line in a fixed order: it checks the paths, the installer and
 * the exclusion rules before anything is scanned, then runs the first scan, the installation, the
 * path check, the second scan with compare and save, and finally the package output. Each scan is
 * started on the PackageCapture session, and the main thread waits on the event that the matching
 * CaptureWaiter sink call sets, printing PhaseProgress to standard error at each half-second
 * timeout. Exit code 2 means bad input, found before or after the installation; 1 means a failed
 * scan, save or package write.
 */
#include "CaptureCommand.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "CaptureTexts.h"
#include "ConsoleText.h"
#include "ExclusionFiles.h"
#include "FileSystem.h"
#include "PackageCapture.h"
#include "PackageFiles.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "ProcessRunner.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// How long WaitWithProgress waits on an event between two Ticks, so a console progress line is
// rewritten at this pace.
constexpr DWORD kProgressTickMs = 500;
// Without a console (a pipe, a log file) a progress line every few seconds.
constexpr ULONGLONG kPlainProgressEveryMs = 5000;

// The owner's side of one capture: each phase's outcome is kept and an
// event set, for the main thread that waits with progress.
class CaptureWaiter : public ICaptureSessionSink {
 public:
  // The error is stored before SetEvent, so the main thread reads the finished string once the
  // event wakes it; an empty error means the first scan succeeded.
  void OnFirstScanDone(const std::string& error) override {
    firstScanError_ = error;
    SetEvent(firstScanDone_.Get());
  }
  // Same order as above: the result is complete before the event is set.
  void OnCaptureDone(const CaptureResult& result) override {
    result_ = result;
    SetEvent(captureDone_.Get());
  }

  HANDLE FirstScanDone() const { return firstScanDone_.Get(); }
  HANDLE CaptureDone() const { return captureDone_.Get(); }
  // Read after the matching event is set.
  const std::string& FirstScanError() const { return firstScanError_; }
  const CaptureResult& Result() const { return result_; }

 private:
  // Manual-reset events (TRUE), created unset: once set they stay set, so a wait that starts after
  // the sink call still returns at once.
  UniqueKernelHandle firstScanDone_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueKernelHandle captureDone_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::string firstScanError_;
  CaptureResult result_;
};

// The progress of one phase on standard error: the live count of entries
// each watcher has listed and the time the phase has taken.
class PhaseProgress {
 public:
  // The output kind is fixed once per phase. On a console each Tick overwrites the line after a
  // carriage return; otherwise lastPrinted_ starts at the phase start, so the first plain line
  // comes after five seconds.
  PhaseProgress(const char* phase, const PackageCapture* session)
      : phase_(phase), session_(session), start_(GetTickCount64()),
        console_(StandardError().Place() == OutputPlace::Console), lastPrinted_(start_) {}

  void Tick() {
    const ULONGLONG now = GetTickCount64();
    if (console_) {
      StandardError().Write("\r" + Line(now));
    } else if (now - lastPrinted_ >= kPlainProgressEveryMs) {
      StandardError().Write(Line(now) + "\n");
      lastPrinted_ = now;
    }
  }

  void Finish() {
    // Always ends the phase with a newline-terminated line, even when no Tick ran (an event
    // already set); on a console the carriage return overwrites the last progress line.
    StandardError().Write((console_ ? "\r" : "") + Line(GetTickCount64()) + "，完成\n");
  }

 private:
  std::string Line(ULONGLONG now) const {
    char line[512];
    const double seconds = static_cast<double>(now - start_) / 1000.0;
    // A null session is the installation phase, which has no entry counts, so only the elapsed
    // time is shown.
    if (session_ == nullptr) {
      std::snprintf(line, sizeof line, "QuillanCli: [%s] 已用 %.1f 秒", phase_, seconds);
    } else {
      // Read anew for every line, so each Tick shows the counts as they stand during the wait.
      const CaptureProgress progress = session_->Progress();
      std::snprintf(line, sizeof line,
                    "QuillanCli: [%s] HKCU\\Software %zu 项，HKLM\\Software %zu 项，系统文件夹 %zu 项，"
                    "已知文件夹 %zu 项，已用 %.1f 秒",
                    phase_, progress.UserEntries, progress.MachineEntries, progress.SystemFiles,
                    progress.FolderFiles, seconds);
    }
    return line;
  }

  const char* phase_;
  const PackageCapture* session_;
  ULONGLONG start_;
  bool console_;
  ULONGLONG lastPrinted_;
};

// No deadline: each timeout is one Tick, and any other wait result (the event set or a failed
// wait) ends the loop and prints the final line.
void WaitWithProgress(HANDLE event, PhaseProgress& progress) {
  while (WaitForSingleObject(event, kProgressTickMs) == WAIT_TIMEOUT) progress.Tick();
  progress.Finish();
}

void WaitForEnter() {
  PrintNote("请现在安装软件，安装完成后按回车键继续……");
  // Consumes standard input up to the first newline or end of input, so a closed standard input
  // goes on at once instead of waiting.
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
  // Reached only for Accepted, which RunCapture never passes to RefusePaths.
  return std::string();
}

// Returns exit code 2, so callers can return its result directly.
int RefusePaths(PackagePathCheck check, const std::string& installDir, const std::string& program) {
  PrintError(std::string(PackagePathMessage(check)) + "（" +
             PathCheckDetail(check, installDir, program) + "）");
  return 2;
}

bool InstallerCanBeFound(const std::string& installer) {
  const std::wstring name = WidePath(installer);
  std::wstring found(MAX_PATH, L'\0');
  // The answer is the size needed when the buffer was too small.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // SearchPathW appends .exe only when the name has no extension. Example: a 300-character path
    // in the 260-character buffer returns 300 (the size including the terminator), the buffer
    // grows to 300 and the second call returns 299, the copied length. A match that is a folder
    // counts as not found.
    const DWORD length = SearchPathW(nullptr, name.c_str(), L".exe", static_cast<DWORD>(found.size()),
                                     &found[0], nullptr);
    if (length == 0) return false;
    if (length < found.size()) return !IsDirectory(Utf8(found.data(), length));
    found.assign(length, L'\0');
  }
  return false;
}

void PrintSummary(const CaptureResult& result, const std::string& installDir,
                  const std::string& relativeProgram) {
  char line[512];
  std::snprintf(line, sizeof line,
                "捕获完成：注册表键 %zu 个，值 %zu 个，系统文件 %zu 个，已知文件夹文件 %zu 个，"
                "拒收的值 %zu 个，无法读取的注册表键 %zu 个，无法读取的文件夹 %zu 个，"
                "写有安装路径的文件 %zu 个",
                result.Keys, result.Values, result.Files, result.FolderFiles,
                result.RefusedValues.size(), result.UnreadableKeys.size(),
                result.UnreadableFolders.size(), result.RelocatedFiles);
  PrintNote(line);
  // Only reported: the summary is printed after a successful save and write, and this error does
  // not change the exit code.
  if (result.RelocationListError != ERROR_SUCCESS) {
    PrintNote("无法写入路径改写清单 " + CombinePath(installDir, package::kRelocatedFilesList) + "（错误 " +
              std::to_string(result.RelocationListError) + "）：启动时不会改写文件中的路径");
  }
  PrintNote(SecondScanText(result));
  for (const std::vector<std::string>& block : LeftOutTexts(result)) {
    for (const std::string& line : block) PrintNote(line);
  }
  if (!result.EnvironmentLines.empty()) {
    PrintNote("环境变量 " + std::to_string(result.EnvironmentLines.size()) + " 个（写入 " +
              package::kSettingsFileName + " 的 [" + package::kEnvironmentSection + "]）");
  }
  for (const std::string& line : ReplacedVariablesText(result)) PrintNote(line);
  if (!result.UnreadableKeys.empty() || !result.UnreadableFolders.empty()) {
    PrintNote("安装程序在无法读取的注册表键和文件夹中新增的内容未能捕获");
  }
  PrintExclusionSummary("排除规则略去", result.Excluded, result.ExcludedByRule);
  PrintNote("软件包位于 " + installDir + "（启动程序 " +
            CombinePath(installDir, package::kLauncherFileName) + "，执行程序 " + relativeProgram +
            "）");
}

// Runs the installer (or waits for the operator) between the two scans.
// Exit code 2 when the installer cannot be started, otherwise 0.
int RunInstallation(const CliArguments& arguments) {
  // Manual installation: no progress line and no failure case.
  if (arguments.WaitEnter) {
    WaitForEnter();
    return 0;
  }
  PrintNote("运行安装程序：" + QuoteCommandLine(arguments.Installer));
  PhaseProgress progress("安装", nullptr);
  ProcessRunOptions options;
  options.OnTick = [&progress] { progress.Tick(); };
  // OnTick keeps the installation progress line moving while this call waits.
  const ProcessOutcome outcome = RunProcessTreeAndWait(arguments.Installer, options);
  if (!outcome.Started) {
    PrintError("无法启动安装程序 " + arguments.Installer[0] + "（错误 " +
               std::to_string(outcome.StartError) + "）");
    return 2;
  }
  progress.Finish();
  // A nonzero installer exit code only prints a note; the second scan still runs.
  if (outcome.ExitCode != 0) {
    PrintNote("注意：安装程序的退出码为 " + std::to_string(outcome.ExitCode) + "，继续捕获");
  }
  return 0;
}

// Returns a reference into waiter, valid for as long as waiter lives.
const CaptureResult& RunSecondScanAndCompare(PackageCapture& capture, CaptureWaiter& waiter) {
  PhaseProgress progress("第二次扫描、比较并保存", &capture);
  // Starts the second scan, compare and save; CaptureDone is set once OnCaptureDone has stored the
  // result.
  capture.FinishCapture();
  WaitWithProgress(waiter.CaptureDone(), progress);
  return waiter.Result();
}

// Adds Navolet.ini and Navolet.exe to a saved capture. Exit code 1 when
// anything is incomplete: no new launcher is left then, and one an earlier
// capture left stays whole (WritePackageOutput).
int WritePackage(const PackageCapture& capture) {
  const PackageOutputResult output = capture.WriteOutput();
  // When Complete() is false, MissingFile names a file that was not written.
  if (output.Complete()) return 0;
  PrintError("无法写入 " + output.MissingFile + "，软件包不完整");
  return 1;
}

}  // namespace

int RunCapture(const CliArguments& arguments) {
  const std::string installDir = FullInstallDir(arguments.InstallDir);
  const std::string program = FullPath(arguments.Program);
  // An empty result means the path could not be resolved; the message names the install directory
  // when both failed.
  if (installDir.empty() || program.empty()) {
    PrintError("无法识别的路径：" + (installDir.empty() ? arguments.InstallDir : arguments.Program));
    return 2;
  }
  // Whether the program lies inside the install directory is known before
  // anything is installed: refuse now rather than after a whole capture.
  const std::string relativeProgram = RelativeProgramPath(installDir, program);
  // An empty relative path means the program lies outside the install directory.
  if (relativeProgram.empty()) {
    return RefusePaths(PackagePathCheck::ProgramOutsideInstallDir, installDir, program);
  }
  // With --wait-enter there is no installer to look up.
  if (!arguments.WaitEnter && !InstallerCanBeFound(arguments.Installer[0])) {
    PrintError("无法启动安装程序 " + arguments.Installer[0] + "：找不到该文件");
    return 2;
  }
  // A bad rules file is known before anything is scanned.
  CaptureSettings settings;
  settings.FullRescan = arguments.FullRescan;
  std::string rulesError;
  if (!LoadExclusionRules(arguments.ExcludeFiles, !arguments.NoDefaultExclusions,
                          settings.Exclusions, rulesError)) {
    PrintError(rulesError);
    return 2;
  }
  PrintNote("排除规则：" + DescribeRuleSources(settings.Exclusions));

  // waiter is declared before capture, so it is destroyed after the session that reports into it.
  CaptureWaiter waiter;
  PackageCapture capture(waiter, std::move(settings));
  {
    // The block limits this PhaseProgress to the first scan, so its final line is printed before
    // any error or installation output.
    PhaseProgress progress("第一次扫描", &capture);
    capture.StartFirstScan();
    WaitWithProgress(waiter.FirstScanDone(), progress);
  }
  if (!waiter.FirstScanError().empty()) {
    PrintError("第一次扫描失败：" + waiter.FirstScanError());
    return 1;
  }
  // RunInstallation returns only 0 or 2.
  if (const int refused = RunInstallation(arguments)) return refused;
  // Checked again after the installation, since the directory and program usually exist only now.
  const PackagePathCheck check = capture.AcceptPaths(installDir, program);
  if (check != PackagePathCheck::Accepted) return RefusePaths(check, installDir, program);

  const CaptureResult& result = RunSecondScanAndCompare(capture, waiter);
  if (result.Failed()) {
    PrintError(result.Error);
    return 1;
  }
  // The package files are written only after a successful save, and the summary only when every
  // one was written.
  if (const int failed = WritePackage(capture)) return failed;
  PrintSummary(result, installDir, capture.RelativeProgram());
  return 0;
}
