// Navolet.exe end to end: real launcher processes under Wine, a recording
// stand-in for the packaged program, and the warning boxes found on the
// test display, checked and closed with window messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FileSystem.h"
#include "LauncherTestSupport.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "UniqueHandle.h"

namespace {

const std::string kNavoletExe = WindowsPathOfLinuxPath(NAVOLET_EXE_LINUX_PATH);
const std::string kRecordRunExe = WindowsPathOfLinuxPath(RECORD_RUN_EXE_LINUX_PATH);
constexpr DWORD kProcessTimeoutMs = 60000;

// An install directory with Navolet.exe in it. Its name has spaces and ends
// in 乗 (GBK 81 5C: a trail byte equal to a backslash).
struct LauncherPackage {
  TempFolder temp{"navolet"};
  std::string folder = temp.Path() + "\\Pkg Dir 乗";
  LauncherPackage() {
    CreateDirectoryChain(folder + "\\bin\\");
    CreateDirectoryChain(folder + "\\KelpRegSystem32\\Registry\\");
    CopyFileA(kNavoletExe.c_str(), (folder + "\\Navolet.exe").c_str(), FALSE);
    CopyFileA(kRecordRunExe.c_str(), (folder + "\\bin\\RecordRun.exe").c_str(), FALSE);
  }
  void WriteSettings(const std::string& pathLine) const {
    ASSERT_TRUE(WriteWholeFile(folder + "\\Navolet.ini", "[ExePro]\r\n" + pathLine + "\r\n"));
  }
  UniqueKernelHandle Start(const std::string& arguments = "") const {
    std::string commandLine = "\"" + folder + "\\Navolet.exe\"" + arguments;
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        temp.Path().c_str(), &startup, &process)) {
      return UniqueKernelHandle();
    }
    CloseHandle(process.hThread);
    return UniqueKernelHandle(process.hProcess);
  }
};

DWORD WaitForExit(const UniqueKernelHandle& process) {
  if (WaitForSingleObject(process.Get(), kProcessTimeoutMs) != WAIT_OBJECT_0) {
    TerminateProcess(process.Get(), 99);
    return 99;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  return code;
}

// The launcher's warning box, once it is on the display (bounded wait).
HWND FindWarningBox(DWORD processId) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    HWND box = nullptr;
    while ((box = FindWindowExA(nullptr, box, "#32770", "警告")) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(box, &owner);
      if (owner == processId && IsWindowVisible(box)) return box;
    }
    Sleep(50);
  }
  return nullptr;
}

std::string BoxText(HWND box) {
  char text[2048] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the message box's text control
  return text;
}

// Checks the warning box of a running launcher, presses OK, returns the
// launcher's exit code.
DWORD ExpectWarningAndPressOk(const UniqueKernelHandle& process, const std::string& expectedText) {
  HWND box = FindWarningBox(GetProcessId(process.Get()));
  EXPECT_NE(box, nullptr);
  if (box == nullptr) return WaitForExit(process);
  EXPECT_EQ(BoxText(box), expectedText);
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
  HWND ok = GetDlgItem(box, IDOK);
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
  EXPECT_EQ(GetDlgItem(box, IDNO), nullptr);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  return WaitForExit(process);
}

// Event that RecordRun sets once its record is written.
struct RecordWaiter {
  std::string name = "QuillanRecordRun-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(GetTickCount());
  UniqueKernelHandle event{CreateEventA(nullptr, TRUE, FALSE, name.c_str())};
  RecordWaiter() { SetEnvironmentVariableA("QUILLAN_RECORD_EVENT", name.c_str()); }
  ~RecordWaiter() { SetEnvironmentVariableA("QUILLAN_RECORD_EVENT", nullptr); }
  bool Wait() const { return WaitForSingleObject(event.Get(), kProcessTimeoutMs) == WAIT_OBJECT_0; }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace

TEST(Navolet, RestoresThenStartsTheProgram) {
  LauncherPackage package;
  ScratchRegKey scratch("navolet");
  const std::string systemFolder = GetSystemFolder();
  const std::string marker = "quillan-" + std::to_string(GetCurrentProcessId());
  const std::string packageSystem = package.folder + "\\KelpRegSystem32\\System32";
  CreateDirectoryChain(packageSystem + "\\" + marker + "-missing\\");
  ASSERT_TRUE(WriteWholeFile(packageSystem + "\\" + marker + ".dll", "restored"));
  ASSERT_TRUE(WriteWholeFile(packageSystem + "\\" + marker + "-missing\\x.dll", "x"));
  ASSERT_TRUE(WriteWholeFile(systemFolder + "\\" + marker + ".dll", "older copy"));
  ASSERT_TRUE(WriteWholeFile(package.folder + "\\KelpRegSystem32\\Registry\\KelpReg.fcr",
                             ContentFileImage({MakeValueRecord(
                                 kRootCurrentUser, scratch.Path(), "exe", REG_SZ,
                                 std::string("%CIDir%\\bin\\RecordRun.exe\0", 26))})));
  package.WriteSettings("path=  \\bin\\RecordRun.exe  ");
  RecordWaiter recorded;

  UniqueKernelHandle launcher = package.Start(" --ignored \"args here\"");
  ASSERT_TRUE(launcher);
  EXPECT_EQ(WaitForExit(launcher), 0u);
  ASSERT_TRUE(recorded.Wait());

  const std::vector<std::string> record = Lines(ReadWholeFile(package.folder + "\\bin\\ran.txt"));
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[0], package.folder + "\\bin\\RecordRun.exe");
  EXPECT_EQ(record[1], package.temp.Path());  // the launcher's working folder
  EXPECT_EQ(record[2].find("ignored"), std::string::npos);

  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(QueryValue(HKEY_CURRENT_USER, scratch.Path(), "exe", type, data));
  EXPECT_EQ(data, package.folder + "\\bin\\RecordRun.exe" + std::string(1, '\0'));
  EXPECT_EQ(ReadWholeFile(systemFolder + "\\" + marker + ".dll"), "restored");
  EXPECT_FALSE(PathExists(systemFolder + "\\" + marker + "-missing"));
  DeleteFileA((systemFolder + "\\" + marker + ".dll").c_str());
}

TEST(Navolet, WarnsWhenTheSettingsFileIsMissing) {
  LauncherPackage package;
  ScratchRegKey scratch("noini");
  ASSERT_TRUE(WriteWholeFile(package.folder + "\\KelpRegSystem32\\Registry\\KelpReg.fcr",
                             ContentFileImage({MakeKeyRecord(kRootCurrentUser, scratch.Path() + "\\Restored")})));
  UniqueKernelHandle launcher = package.Start();
  ASSERT_TRUE(launcher);
  EXPECT_EQ(ExpectWarningAndPressOk(
                launcher, "找不到配置文件（" + package.folder + "\\Navolet.ini），请检查！"),
            0u);
  // The restores ran before the settings file was looked at.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch.Path() + "\\Restored"));
}

TEST(Navolet, WarnsWhenTheProgramIsMissing) {
  struct Case {
    const char* line;
    std::string shown;
  };
  LauncherPackage package;
  const Case kCases[] = {
      {"path=bin\\none.exe", package.folder + "\\bin\\none.exe"},
      // An absolute value is joined to the launcher folder all the same.
      {"path=E:\\Other\\edit.exe", package.folder + "\\E:\\Other\\edit.exe"},
  };
  for (const Case& c : kCases) {
    package.WriteSettings(c.line);
    UniqueKernelHandle launcher = package.Start();
    ASSERT_TRUE(launcher);
    EXPECT_EQ(ExpectWarningAndPressOk(launcher, "找不到启动程序（" + c.shown + "），请检查！"), 0u)
        << c.line;
  }
}
