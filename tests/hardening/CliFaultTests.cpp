// QuillanCli capture into an install directory that cannot be written:
// the capture must end with a clear message and a failing exit code, and
// nothing in the folder may look like a package.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "FileSystem.h"
#include "TempFolder.h"
#include "UniqueHandle.h"

namespace {

// A Linux path as the Wine programs see it (Z: is the Linux root).
std::string WindowsPathOf(std::string unixPath) {
  for (char& c : unixPath) {
    if (c == '/') c = '\\';
  }
  return "Z:" + unixPath;
}

// Runs a command line to its end; false when it cannot be started or does
// not end in time. Wine starts Linux programs given by their Linux path.
bool RunToEnd(const std::string& commandLine, DWORD timeoutMs, HANDLE output = nullptr,
              DWORD* exitCode = nullptr) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, output != nullptr, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  UniqueKernelHandle processHandle(process.hProcess);
  UniqueKernelHandle threadHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    return false;
  }
  if (exitCode != nullptr) GetExitCodeProcess(process.hProcess, exitCode);
  return true;
}

// Starts a Linux program. Wine gives no handle that can be waited on for
// it, so the caller watches for its effect instead.
bool StartLinuxProgram(const std::string& commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// A folder below /tmp that not even root may write into (the immutable
// flag), made writable again and removed at the end.
class ReadOnlyFolder {
 public:
  ReadOnlyFolder()
      : unixPath_("/tmp/quillan-readonly-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(GetTickCount())),
        path_(WindowsPathOf(unixPath_)) {
    CreateDirectoryA(path_.c_str(), nullptr);
    WriteWholeFile(path_ + "\\app.exe", "MZ");
    if (StartLinuxProgram("/usr/bin/chattr +i " + unixPath_)) WaitUntilReadOnly(true);
  }
  ~ReadOnlyFolder() {
    if (StartLinuxProgram("/usr/bin/chattr -i " + unixPath_)) WaitUntilReadOnly(false);
    DeleteTree(path_);
  }
  const std::string& Path() const { return path_; }

  // True when a file really cannot be created in the folder.
  bool IsReadOnly() const {
    const std::string probe = path_ + "\\probe.tmp";
    UniqueFile file(CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return true;
    file.Reset();
    DeleteFileA(probe.c_str());
    return false;
  }

 private:
  void WaitUntilReadOnly(bool readOnly) const {
    for (int i = 0; i < 100 && IsReadOnly() != readOnly; ++i) Sleep(50);
  }

  std::string unixPath_;
  std::string path_;
};

}  // namespace

TEST(CliFaults, ReadOnlyInstallDirectoryEndsWithAClearMessageAndNoPackage) {
  ReadOnlyFolder install;
  if (!install.IsReadOnly()) {
    GTEST_SKIP() << "this host cannot make a folder read-only (chattr +i needs root)";
  }
  TempFolder logs("clilog");
  const std::string logPath = logs.Path() + "\\stderr.txt";
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueFile log(CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(log.Valid());

  const std::string cli = WindowsPathOf(QUILLAN_CLI);
  const std::string commandLine = "\"" + cli + "\" capture --install-dir \"" + install.Path() +
                                  "\" --program \"" + install.Path() +
                                  "\\app.exe\" -- cmd.exe /c exit 0";
  DWORD exitCode = 0;
  ASSERT_TRUE(RunToEnd(commandLine, 240000, log.Get(), &exitCode));
  log.Reset();
  const std::string messages = ReadWholeFile(logPath);

  EXPECT_NE(exitCode, 0u) << messages;
  // "cannot write the registry content file <path>"
  EXPECT_NE(messages.find("无法写入"), std::string::npos) << messages;
  EXPECT_NE(messages.find("KelpReg.fcr"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("捕获完成"), std::string::npos) << messages;  // no "capture complete"
  EXPECT_FALSE(PathExists(install.Path() + "\\Navolet.exe"));
  EXPECT_FALSE(PathExists(install.Path() + "\\Navolet.ini"));
  EXPECT_FALSE(PathExists(install.Path() + "\\KelpRegSystem32"));
}
