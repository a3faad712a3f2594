// Navolet.exe end to end: real launcher processes under Wine, a recording
// stand-in for the packaged program, and the warning boxes found on the
// test display, checked and closed with window messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "Journal.h"
#include "JournalStore.h"
#include "LauncherTestSupport.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "UnicodeText.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

const std::string kNavoletExe = WindowsPathOfLinuxPath(NAVOLET_EXE_LINUX_PATH);
const std::string kRecordRunExe = WindowsPathOfLinuxPath(RECORD_RUN_EXE_LINUX_PATH);
constexpr DWORD kProcessTimeoutMs = 60000;

// An install directory with Navolet.exe in it. Its name has spaces, 乗
// (GBK 81 5C: a trail byte equal to a backslash), and Hangul and an emoji,
// which no Chinese code page has: the launcher must find itself there.
struct LauncherPackage {
  TempFolder temp{"navolet"};
  std::string folder;
  explicit LauncherPackage(const std::string& name = "Pkg Dir 乗 한 😀") : folder(temp.Path() + "\\" + name) {
    CreateDirectoryChain(folder + "\\bin\\");
    CreateDirectoryChain(folder + "\\KelpRegSystem32\\Registry\\");
    CopyFileW(Wide(kNavoletExe).c_str(), Wide(folder + "\\Navolet.exe").c_str(), FALSE);
    CopyFileW(Wide(kRecordRunExe).c_str(), Wide(folder + "\\bin\\RecordRun.exe").c_str(), FALSE);
  }
  void WriteSettings(const std::string& pathLine) const {
    ASSERT_TRUE(WriteWholeFile(folder + "\\Navolet.ini", "[ExePro]\r\n" + pathLine + "\r\n"));
  }
  UniqueKernelHandle Start(const std::string& arguments = "", DWORD creationFlags = 0) const {
    std::wstring commandLine = Wide("\"" + folder + "\\Navolet.exe\"" + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, creationFlags, nullptr,
                        Wide(temp.Path()).c_str(), &startup, &process)) {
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
    while ((box = FindWindowExW(nullptr, box, L"#32770", Wide("警告").c_str())) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(box, &owner);
      if (owner == processId && IsWindowVisible(box)) return box;
    }
    Sleep(50);
  }
  return nullptr;
}

std::string BoxText(HWND box) {
  wchar_t text[2048] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 2048);  // the message box's text control
  return Utf8(text);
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
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  return WaitForExit(process);
}

// Event that RecordRun sets once its record is written.
struct RecordWaiter {
  std::string name = "QuillanRecordRun-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(GetTickCount());
  UniqueKernelHandle event{CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str())};
  RecordWaiter() { SetEnvironmentVariableW(L"QUILLAN_RECORD_EVENT", Wide(name).c_str()); }
  ~RecordWaiter() { SetEnvironmentVariableW(L"QUILLAN_RECORD_EVENT", nullptr); }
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
  // A subfolder the system folder lacks is made for its files.
  EXPECT_EQ(ReadWholeFile(systemFolder + "\\" + marker + "-missing\\x.dll"), "x");
  DeleteFileW(Wide(systemFolder + "\\" + marker + ".dll").c_str());
  DeleteTree(systemFolder + "\\" + marker + "-missing");
  // Without a [Session] section nothing is noted and nothing is put back.
  for (const char* name : {"\\Navolet.journal", "\\Navolet.backup", "\\Navolet.log"}) {
    EXPECT_FALSE(PathExists(package.folder + name)) << name;
  }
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

// ---------------------------------------------------------------------------
// Tracked launches: Navolet.ini with a [Session] section.

namespace {

// An environment variable for the launchers and programs this test starts.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
  }
  ~ScopedEnvironment() { SetEnvironmentVariableW(Wide(name_).c_str(), nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
};

// An event a held RecordRun waits for.
struct ProgramHold {
  std::string name = "QuillanHold-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(GetTickCount()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  UniqueKernelHandle event{CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str())};
  void Release() const { SetEvent(event.Get()); }
};

std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

// A tracked package: the program's key below a scratch key, and a system
// file of the test's own.
struct TrackedLauncherPackage : LauncherPackage {
  ScratchRegKey scratch{"session"};
  std::string app = scratch.Path() + "\\App";
  std::string systemFile = GetSystemFolder() + "\\quillan-session-" + std::to_string(GetCurrentProcessId()) + ".dll";

  TrackedLauncherPackage() {
    const std::string packageSystem = folder + "\\KelpRegSystem32\\System32";
    CreateDirectoryChain(packageSystem + "\\");
    WriteWholeFile(packageSystem + "\\" + systemFile.substr(systemFile.rfind('\\') + 1), "packaged");
    WriteWholeFile(folder + "\\KelpRegSystem32\\Registry\\KelpReg.fcr",
                   ContentFileImage({MakeKeyRecord(kRootCurrentUser, app),
                                     MakeValueRecord(kRootCurrentUser, app, "exe", REG_SZ,
                                                     Sz("%CIDir%\\bin\\RecordRun.exe")),
                                     MakeValueRecord(kRootCurrentUser, app, "theme", REG_SZ,
                                                     Sz("captured"))}));
    WriteWholeFile(folder + "\\Navolet.ini",
                   "[ExePro]\r\npath=bin\\RecordRun.exe\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n");
  }
  ~TrackedLauncherPackage() { DeleteFileW(Wide(systemFile).c_str()); }

  std::vector<std::string> Record(const std::string& name) const {
    return Lines(ReadWholeFile(folder + "\\bin\\" + name));
  }
  bool MachineIsClean() const {
    return !KeyExists(HKEY_CURRENT_USER, app) && !PathExists(systemFile) &&
           !PathExists(folder + "\\Navolet.journal");
  }
  std::string Log() const { return ReadJournalLog(JournalPlace{folder}); }
};

bool StillRuns(const UniqueKernelHandle& process, DWORD forMs = 0) {
  return WaitForSingleObject(process.Get(), forMs) == WAIT_TIMEOUT;
}

// Waits (bounded) until a file exists.
bool WaitForFile(const std::string& path) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    if (PathExists(path)) return true;
    Sleep(100);
  }
  return false;
}

}  // namespace

TEST(Session, RunsTheProgramWithItsArgumentsInItsFolderAndWaitsForTheWholeTree) {
  TrackedLauncherPackage package;
  ScopedEnvironment read("QUILLAN_RECORD_READ", package.app + "|exe");
  ScopedEnvironment child("QUILLAN_RECORD_CHILD_MS", "1500");
  const std::string arguments = "\"two words\" 乗 한 😀 --x=\"C:\\绿色 软件\\\" tail";

  UniqueKernelHandle launcher = package.Start(" " + arguments);
  ASSERT_TRUE(launcher);
  EXPECT_EQ(WaitForExit(launcher), 0u);

  const std::string program = package.folder + "\\bin\\RecordRun.exe";
  const std::vector<std::string> record = package.Record("ran.txt");
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[1], package.folder + "\\bin");  // the program's own folder
  EXPECT_EQ(record[2], "\"" + program + "\" " + arguments);
  EXPECT_EQ(record[3], "read=" + program);
  // The child outlived the program; the launcher waited for it, and the
  // restore was still in place while it ran.
  const std::vector<std::string> childRecord = package.Record("child-ran.txt");
  ASSERT_EQ(childRecord.size(), 4u) << "the launcher ended before the program's child";
  EXPECT_EQ(childRecord[3], "read=" + program);
  EXPECT_TRUE(package.MachineIsClean());
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.log")) << package.Log();
}

TEST(Session, ASecondStartOnlyStartsTheProgramAndTheFirstWaitsForIt) {
  TrackedLauncherPackage package;
  ProgramHold firstHold, secondHold;
  UniqueKernelHandle first;
  {
    ScopedEnvironment hold("QUILLAN_RECORD_HOLD", firstHold.name);
    ASSERT_TRUE(first = package.Start());
    ASSERT_TRUE(WaitForFile(package.folder + "\\bin\\ran.txt"));
  }
  const std::string journal = ReadWholeFile(package.folder + "\\Navolet.journal");
  ASSERT_FALSE(journal.empty());
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, package.app, "theme", "changed while running"));

  UniqueKernelHandle second;
  {
    ScopedEnvironment hold("QUILLAN_RECORD_HOLD", secondHold.name);
    ScopedEnvironment file("QUILLAN_RECORD_FILE", "second.txt");
    ScopedEnvironment read("QUILLAN_RECORD_READ", package.app + "|theme");
    ASSERT_TRUE(second = package.Start(" second"));
    // It starts the program and ends; it restores nothing and cleans nothing.
    EXPECT_EQ(WaitForExit(second), 0u);
  }
  ASSERT_TRUE(WaitForFile(package.folder + "\\bin\\second.txt"));
  const std::vector<std::string> record = package.Record("second.txt");
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[1], package.folder + "\\bin");
  EXPECT_EQ(record[2], "\"" + package.folder + "\\bin\\RecordRun.exe\" second");
  EXPECT_EQ(record[3], "read=changed while running");
  EXPECT_EQ(ReadWholeFile(package.folder + "\\Navolet.journal"), journal);

  // The first launch waits for the second start's program as well.
  firstHold.Release();
  ASSERT_TRUE(WaitForFile(package.folder + "\\bin\\ran.txt.done"));
  EXPECT_TRUE(StillRuns(first, 1500));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, package.app));
  secondHold.Release();
  EXPECT_EQ(WaitForExit(first), 0u);
  EXPECT_TRUE(package.MachineIsClean());
}

// The launcher dies while its program runs (killed, power lost): the next
// start from the folder puts the machine back from the journal, keeps what
// the program had changed, and then works. Its program may have ended
// meanwhile, or may still run: then the next start waits for it as well.
TEST(Session, TheNextStartAfterAKilledLauncherCleansUpThenWorks) {
  for (const bool programStillRuns : {false, true}) {
    TrackedLauncherPackage package;
    ProgramHold hold;
    {
      ScopedEnvironment holdVariable("QUILLAN_RECORD_HOLD", hold.name);
      ScopedEnvironment set("QUILLAN_RECORD_SET", package.app + "|theme|dark");
      UniqueKernelHandle killed = package.Start();
      ASSERT_TRUE(killed);
      ASSERT_TRUE(WaitForFile(package.folder + "\\bin\\ran.txt"));
      TerminateProcess(killed.Get(), 9);
      WaitForSingleObject(killed.Get(), kProcessTimeoutMs);
    }
    ASSERT_TRUE(PathExists(package.folder + "\\Navolet.journal"));
    if (!programStillRuns) {
      hold.Release();
      ASSERT_TRUE(WaitForFile(package.folder + "\\bin\\ran.txt.done"));
    }

    ScopedEnvironment file("QUILLAN_RECORD_FILE", "next.txt");
    ScopedEnvironment read("QUILLAN_RECORD_READ", package.app + "|theme");
    ProgramHold nextHold;
    ScopedEnvironment holdNext("QUILLAN_RECORD_HOLD", nextHold.name);
    UniqueKernelHandle next = package.Start();
    ASSERT_TRUE(next);
    ASSERT_TRUE(WaitForFile(package.folder + "\\bin\\next.txt"));
    const std::vector<std::string> record = package.Record("next.txt");
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[3], "read=dark") << "the killed launch's setting is not the one restored";
    nextHold.Release();
    if (programStillRuns) {
      EXPECT_TRUE(StillRuns(next, 1500)) << "the next start did not wait for the old program";
      hold.Release();
    }
    EXPECT_EQ(WaitForExit(next), 0u);
    EXPECT_TRUE(package.MachineIsClean()) << programStillRuns;
  }
}

// Navolet.ini in UTF-16 (the form a capture writes when the program's path
// has characters the code page cannot spell): both its sections are read,
// and the program is found and started there.
TEST(Session, AUnicodeSettingsFileNamesAProgramTheCodePageCannotSpell) {
  TrackedLauncherPackage package;
  const std::string programFolder = package.folder + "\\bin\\한국어 😀";
  CreateDirectoryChain(programFolder + "\\");
  ASSERT_TRUE(CopyFileW(Wide(kRecordRunExe).c_str(), Wide(programFolder + "\\RecordRun.exe").c_str(), FALSE));
  const std::vector<unsigned char> units = text::Utf16LeFromUtf8(
      "[ExePro]\r\npath=bin\\한국어 😀\\RecordRun.exe\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=0\r\n");
  ASSERT_TRUE(WriteWholeFile(package.folder + "\\Navolet.ini", "\xFF\xFE" + std::string(units.begin(), units.end())));
  ScopedEnvironment set("QUILLAN_RECORD_SET", package.app + "|theme|changed");

  UniqueKernelHandle launcher = package.Start(" 한");
  ASSERT_TRUE(launcher);
  EXPECT_EQ(WaitForExit(launcher), 0u);
  const std::vector<std::string> record = Lines(ReadWholeFile(programFolder + "\\ran.txt"));
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[0], programFolder + "\\RecordRun.exe");
  EXPECT_EQ(record[1], programFolder);
  EXPECT_EQ(record[2], "\"" + programFolder + "\\RecordRun.exe\" 한");
  // A tracked launch, without saving: the machine is clean and the package
  // keeps its captured setting.
  EXPECT_TRUE(package.MachineIsClean());
  ContentRegFile saved;
  ASSERT_EQ(LoadContentFile(package.folder + "\\KelpRegSystem32\\Registry\\KelpReg.fcr", saved).Status,
            ContentLoadStatus::Loaded);
  ASSERT_EQ(saved.Records().size(), 3u);
  EXPECT_EQ(std::string(saved.Records()[2]->Data.begin(), saved.Records()[2]->Data.end()), Sz("captured"));
}

TEST(Session, AMissingProgramIsWarnedAboutBeforeAnythingIsRestored) {
  TrackedLauncherPackage package;
  package.WriteSettings("path=bin\\none.exe\r\n[Session]\r\nCleanUp=1");
  UniqueKernelHandle launcher = package.Start();
  ASSERT_TRUE(launcher);
  EXPECT_EQ(ExpectWarningAndPressOk(
                launcher, "找不到启动程序（" + package.folder + "\\bin\\none.exe），请检查！"),
            0u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, package.app));
  EXPECT_FALSE(PathExists(package.systemFile));
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.journal"));
}

// A tracked launch that cannot write its journal (here a folder stands
// where the journal's write puts its temporary file) says why, changes
// nothing and does not start the program.
TEST(Session, AJournalThatCannotBeWrittenStopsTheLaunchBeforeAnyChange) {
  TrackedLauncherPackage package;
  CreateDirectoryChain(package.folder + "\\Navolet.journal.tmp\\");
  UniqueKernelHandle launcher = package.Start();
  ASSERT_TRUE(launcher);
  const std::string refusal = "无法写入记录：" + package.folder + "\\Navolet.journal（错误 5）";
  EXPECT_EQ(ExpectWarningAndPressOk(
                launcher, refusal + "\n没有这份记录，程序结束后就无法恢复本机，因此未作任何改动，也未启动程序。"),
            2u);
  EXPECT_TRUE(package.MachineIsClean());
  EXPECT_FALSE(PathExists(package.folder + "\\bin\\ran.txt"));
  EXPECT_FALSE(PathExists(package.folder + "\\Navolet.backup"));
  EXPECT_EQ(LogLines(package.Log()), std::vector<std::string>{refusal});
}

// Without its job a tracked launch could not tell when the program and its
// children have ended, so it would put the machine back under them: it
// changes nothing, starts nothing, and its log says why.
TEST(Session, ALaunchThatCannotMakeItsJobChangesNothingAndSaysSo) {
  TrackedLauncherPackage package;
  // An object of another kind holds the name of the package's job (the
  // name SessionNamesFor gives the launcher folder).
  UniqueKernelHandle squatter(CreateEventW(
      nullptr, TRUE, FALSE, Wide("Local\\QuillanNavoletJob-" + FolderFingerprint(package.folder, SystemCodePage())).c_str()));
  ASSERT_TRUE(squatter);
  UniqueKernelHandle launcher = package.Start();
  ASSERT_TRUE(launcher);
  EXPECT_EQ(WaitForExit(launcher), 1u);
  EXPECT_FALSE(PathExists(package.folder + "\\bin\\ran.txt")) << "the program was started";
  EXPECT_TRUE(package.MachineIsClean());
  EXPECT_NE(package.Log().find("无法创建作业对象"), std::string::npos) << package.Log();
}

// Explorer gives a console program a console of its own: the launcher lets
// go of it, so no empty window stays while the program runs.
TEST(Session, AConsoleOfItsOwnIsNotKeptWhileTheProgramRuns) {
  TrackedLauncherPackage package;
  ProgramHold hold;
  ScopedEnvironment holdVariable("QUILLAN_RECORD_HOLD", hold.name);
  UniqueKernelHandle launcher = package.Start("", CREATE_NEW_CONSOLE);
  ASSERT_TRUE(launcher);
  ASSERT_TRUE(WaitForFile(package.folder + "\\bin\\ran.txt"));
  FreeConsole();
  // Attaching fails only when the process has no console.
  EXPECT_FALSE(AttachConsole(GetProcessId(launcher.Get())));
  FreeConsole();
  hold.Release();
  EXPECT_EQ(WaitForExit(launcher), 0u);
  EXPECT_TRUE(package.MachineIsClean());
}

// ---------------------------------------------------------------------------
// The package's environment: set for the program, in the launcher's own
// process only.

TEST(PackageEnvironment, TheProgramGetsThePackagesVariablesAndTheHostKeepsItsOwn) {
  const std::string hostPath = EnvironmentVariable("PATH");
  ASSERT_FALSE(hostPath.empty());
  const std::string hostEnvironment = DescribeKeyTree(HKEY_CURRENT_USER, "Environment");
  ScopedEnvironment gone("QUILLAN_ENV_GONE", "set by the host");
  ScopedEnvironment request("QUILLAN_RECORD_ENV", "PATH|QUILLAN_ENV_HOME|QUILLAN_ENV_NESTED|QUILLAN_ENV_GONE");
  struct Case {
    bool tracked;
    const char* folder;
  };
  // The tracked launch's folder spells a reference to a variable the
  // package sets: it must reach the program as it is, not expanded again.
  // (The plain launch starts the program through the shell, which under
  // Wine expands references in the program's path itself.)
  const Case kCases[] = {{false, "Pkg 乗 😀"}, {true, "Pkg %QUILLAN_ENV_HOME% 乗 😀"}};
  for (const Case& c : kCases) {
    const bool tracked = c.tracked;
    LauncherPackage package(c.folder);
    ASSERT_TRUE(WriteWholeFile(package.folder + "\\KelpRegSystem32\\Registry\\KelpReg.fcr", ContentFileImage({})));
    const std::vector<unsigned char> settings = text::Utf16LeWithByteOrderMark(
        std::string("[ExePro]\r\npath=bin\\RecordRun.exe\r\n") +
        (tracked ? "[Session]\r\nCleanUp=1\r\nSaveSettings=0\r\n" : "") +
        "[Environment]\r\n"
        "QUILLAN_ENV_HOME=%CIDir%\r\n"
        "PATH=%CIDir%\\bin;%PATH%;%CIDirShort%\\lib\r\n"
        "QUILLAN_ENV_NESTED=%QUILLAN_ENV_HOME%\\data\r\n"
        "QUILLAN_ENV_GONE=\r\n"
        "a line without an equals sign\r\n"
        "=no name\r\n");
    ASSERT_TRUE(WriteWholeFile(package.folder + "\\Navolet.ini", std::string(settings.begin(), settings.end())));
    RecordWaiter recorded;

    UniqueKernelHandle launcher = package.Start();
    ASSERT_TRUE(launcher);
    EXPECT_EQ(WaitForExit(launcher), 0u) << (tracked ? "tracked" : "plain");
    ASSERT_TRUE(recorded.Wait());

    std::string shortFolder = GetShortPath(package.folder);
    if (shortFolder.empty()) shortFolder = package.folder;
    const std::vector<std::string> record = Lines(ReadWholeFile(package.folder + "\\bin\\ran.txt"));
    ASSERT_EQ(record.size(), 7u);
    EXPECT_EQ(record[3], "PATH=" + package.folder + "\\bin;" + hostPath + ";" + shortFolder + "\\lib");
    EXPECT_EQ(record[4], "QUILLAN_ENV_HOME=" + package.folder);
    EXPECT_EQ(record[5], "QUILLAN_ENV_NESTED=" + package.folder + "\\data");
    EXPECT_EQ(record[6], "QUILLAN_ENV_GONE=<unset>");
  }
  EXPECT_EQ(DescribeKeyTree(HKEY_CURRENT_USER, "Environment"), hostEnvironment);
  EXPECT_EQ(EnvironmentVariable("PATH"), hostPath);
}
