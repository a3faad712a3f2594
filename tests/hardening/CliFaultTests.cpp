// QuillanCli capture into an install directory that cannot take the package:
// the capture must end with a clear message and a failing exit code, and
// nothing in the folder may look like a package.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "FileSystem.h"
#include "TempFolder.h"
#include "UniqueHandle.h"
#include "WideText.h"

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

// QuillanCli capture of an installer that does nothing into installDir,
// with app.exe as the program; false when it cannot run to its end.
bool CaptureInto(const std::string& installDir, DWORD& exitCode, std::string& messages) {
  TempFolder logs("clilog");
  const std::string logPath = logs.Path() + "\\stderr.txt";
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueFile log(CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log.Valid()) return false;
  const std::string commandLine = "\"" + WindowsPathOf(QUILLAN_CLI) + "\" capture --install-dir \"" +
                                  installDir + "\" --program \"" + installDir +
                                  "\\app.exe\" -- cmd.exe /c exit 0";
  const bool ran = RunToEnd(commandLine, 240000, log.Get(), &exitCode);
  log.Reset();
  // Redirected, QuillanCli writes its messages in the code page.
  messages = SystemCodePage().ToUtf8(ReadWholeFile(logPath));
  return ran;
}

}  // namespace

TEST(CliFaults, AnInstallDirectoryThatCannotTakeThePackageEndsWithAClearMessage) {
  // A file where the package folder must go: the content file cannot be
  // written, whatever rights the test runs with.
  TempFolder install("cliblocked");
  ASSERT_TRUE(WriteWholeFile(install.Path() + "\\app.exe", "MZ"));
  ASSERT_TRUE(WriteWholeFile(install.Path() + "\\KelpRegSystem32", "in the way"));
  DWORD exitCode = 0;
  std::string messages;
  ASSERT_TRUE(CaptureInto(install.Path(), exitCode, messages));

  EXPECT_EQ(exitCode, 1u) << messages;
  // "cannot write the registry content file <path>"
  EXPECT_NE(messages.find("无法写入"), std::string::npos) << messages;
  EXPECT_NE(messages.find("KelpReg.fcr"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("捕获完成"), std::string::npos) << messages;  // no "capture complete"
  EXPECT_FALSE(PathExists(install.Path() + "\\Navolet.exe"));
  EXPECT_FALSE(PathExists(install.Path() + "\\Navolet.ini"));
  EXPECT_EQ(ReadWholeFile(install.Path() + "\\KelpRegSystem32"), "in the way");
}

// A package captured again into the same folder: when the settings file
// cannot be written, the capture fails, and the launcher the earlier
// capture left is still there, whole.
TEST(CliFaults, AFailedPackageOutputLeavesTheEarlierLauncherAsItWas) {
  TempFolder install("clirecapture");
  ASSERT_TRUE(WriteWholeFile(install.Path() + "\\app.exe", "MZ"));
  ASSERT_TRUE(WriteWholeFile(install.Path() + "\\Navolet.exe", "MZ the launcher of an earlier capture"));
  // A folder where the settings file must go.
  ASSERT_TRUE(CreateDirectoryW(Wide(install.Path() + "\\Navolet.ini").c_str(), nullptr));
  DWORD exitCode = 0;
  std::string messages;
  ASSERT_TRUE(CaptureInto(install.Path(), exitCode, messages));

  EXPECT_EQ(exitCode, 1u) << messages;
  // "cannot write <settings file>, the package is incomplete"
  EXPECT_NE(messages.find("无法写入 " + install.Path() + "\\Navolet.ini，软件包不完整"), std::string::npos)
      << messages;
  EXPECT_EQ(ReadWholeFile(install.Path() + "\\Navolet.exe"), "MZ the launcher of an earlier capture");
}
