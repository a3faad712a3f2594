// QuillanBuilder as the operator sees it: the real program is started and
// driven through its windows with clicks, keys and timer messages; texts,
// enabled buttons, message boxes and the files it writes are checked, and
// each state is saved as a screenshot in the build folder.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ContentFileStore.h"
#include "FileSystem.h"
#include "GuiDriver.h"
#include "MbcsText.h"
#include "Screenshot.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "WideText.h"

namespace {

const char kCaption[] = "软件绿化工具";
const char kWaiting[] = "待扫描......";
const char kFinished[] = "扫描结束！";
const char kWarningTitle[] = "注意";
const char kMissing[] = "游戏安装路径不存在，请检查！";
const char kInvalid[] = "游戏安装路径非法，请检查！";
const char kStillScanning[] = "现在正在扫描中，请先等待扫描完成再退出！";
const char kScanFailed[] = "扫描失败！";
constexpr DWORD kScanTimeoutMs = 180000;

std::string WindowsPath(std::string linuxPath) {
  for (char& c : linuxPath) {
    if (c == '/') c = '\\';
  }
  return "Z:" + linuxPath;
}

// Makes a folder (and those above it) as the capture's own file functions
// name it; true when it is there.
bool MakeFolder(const std::string& path) {
  CreateDirectoryChain(path + "\\");
  return IsDirectory(path);
}

void DeleteKeyTree(HKEY root, const std::string& path) {
  RegDeleteTreeW(root, Wide(path).c_str());
  RegDeleteKeyW(root, Wide(path).c_str());
}

// The text (before its first zero) of a value the capture stored in the
// install directory's content file, placeholders as stored; "(none)"
// when there is no such value.
std::string CapturedText(const std::string& installDir, const std::string& subKey,
                         const std::string& valueName) {
  ContentRegFile content;
  LoadContentFile(ContentFilePath(installDir), content);
  for (const auto& record : content.Records()) {
    if (record->Kind == ContentKindValue && record->SubKey == subKey && record->ValueName == valueName) {
      return TextBeforeFirstZero(record->Data);
    }
  }
  return "(none)";
}

enum Control {
  kOk = IDOK,
  kCancel = IDCANCEL,
  kFirstScan = 1000,
  kInstallDir = 1001,
  kBrowseInstallDir = 1002,
  kProgram = 1003,
  kBrowseProgram = 1004,
  kSecondScan = 1005,
  kFirstStatus = 1006,
  kSecondStatus = 1007,
};

// Which buttons respond in a state, and what the two status labels say
// (nullptr: animating, not checked).
struct DialogState {
  const char* name;
  bool firstScan, browseInstallDir, browseProgram, secondScan, ok;
  const char* firstStatus;
  const char* secondStatus;
};

const DialogState kReady = {"Ready", true, false, false, false, false, kWaiting, kWaiting};
const DialogState kFirstScanRunning = {"FirstScanRunning", false, false, false, false, false, nullptr, kWaiting};
const DialogState kAwaitingInstall = {"AwaitingInstall", false, true, true, true, false, kFinished, kWaiting};
const DialogState kSecondScanRunning = {"SecondScanRunning", false, false, false, false, false, kFinished, nullptr};
const DialogState kReadyToWrite = {"ReadyToWrite", false, false, false, false, true, kFinished, kFinished};
const DialogState kCaptureFailed = {"CaptureFailed", false, false, false, false, false, kFinished, kScanFailed};

struct OtherDialogQuery {
  DWORD processId;
  HWND mainDialog;
  HWND found;
};

BOOL CALLBACK MatchOtherDialog(HWND window, LPARAM data) {
  auto* query = reinterpret_cast<OtherDialogQuery*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (owner == query->processId && window != query->mainDialog && IsWindowVisible(window) &&
      lstrcmpW(className, L"#32770") == 0) {
    query->found = window;
    return FALSE;
  }
  return TRUE;
}

// One running QuillanBuilder and its main dialog.
class Builder {
 public:
  Builder() {
    const std::string program = WindowsPath(QUILLAN_BUILDER_EXE);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring commandLine = Wide("\"" + program + "\"");
    if (!CreateProcessW(Wide(program).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process_)) {
      ADD_FAILURE() << "cannot start " << program;
      return;
    }
    CloseHandle(process_.hThread);
    dialog_ = WaitForTopWindow(process_.dwProcessId, "#32770", kCaption, 20000);
    EXPECT_NE(nullptr, dialog_) << "no main dialog";
  }
  ~Builder() {
    if (process_.hProcess == nullptr) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hProcess);
  }

  HWND Dialog() const { return dialog_; }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  std::string Text(int id) const { return WindowText(Item(id)); }
  bool Enabled(int id) const { return IsEnabled(Item(id)); }
  void SetText(int id, const std::string& text) {
    SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
  }
  DWORD ProcessId() const { return process_.dwProcessId; }
  bool Ended(DWORD timeoutMs) const { return WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  void ExpectState(const DialogState& state) const {
    SCOPED_TRACE(state.name);
    EXPECT_EQ(state.firstScan, Enabled(kFirstScan));
    EXPECT_EQ(state.browseInstallDir, Enabled(kBrowseInstallDir));
    EXPECT_EQ(state.browseProgram, Enabled(kBrowseProgram));
    EXPECT_EQ(state.secondScan, Enabled(kSecondScan));
    EXPECT_EQ(state.ok, Enabled(kOk));
    EXPECT_TRUE(Enabled(kCancel));
    if (state.firstStatus != nullptr) {
      EXPECT_EQ(state.firstStatus, Text(kFirstStatus));
    }
    if (state.secondStatus != nullptr) {
      EXPECT_EQ(state.secondStatus, Text(kSecondStatus));
    }
  }

  // The warning box of the program, if one is open.
  HWND Warning(DWORD timeoutMs = 10000) const {
    return WaitForTopWindow(process_.dwProcessId, "#32770", kWarningTitle, timeoutMs);
  }
  // Expects a warning with this text and presses its OK button.
  void ExpectWarningAndDismiss(const std::string& text, const char* screenshot = nullptr) {
    HWND box = Warning();
    ASSERT_NE(nullptr, box) << "expected the warning " << text;
    EXPECT_EQ(text, MessageBoxText(box));
    if (screenshot != nullptr) SaveWindowScreenshot(box, screenshot);
    std::vector<HWND> buttons = ChildrenOfClass(box, "Button");
    ASSERT_EQ(1u, buttons.size());
    Click(buttons[0]);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  }

  void Screenshot(const char* name) const { SaveWindowScreenshot(dialog_, name); }

  // A visible dialog of the program other than the main one (the file
  // dialog, whose caption is the system's).
  // The text of a warning that is open now, for a failure message.
  std::string OpenWarningText() const {
    HWND box = Warning(0);
    return box != nullptr ? "warning: " + MessageBoxText(box) : "no warning open";
  }

  HWND OtherDialog() const {
    OtherDialogQuery query = {process_.dwProcessId, dialog_, nullptr};
    EnumWindows(&MatchOtherDialog, reinterpret_cast<LPARAM>(&query));
    return query.found;
  }

 private:
  PROCESS_INFORMATION process_ = {};
  HWND dialog_ = nullptr;
};

// Selects an item of another process's tree view by child numbers below
// its root, expanding each level on the way (item handles cross process
// boundaries; texts would not).
bool SelectTreePath(HWND tree, const std::vector<int>& childPath) {
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  for (int number : childPath) {
    if (item == nullptr) return false;
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    item = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    for (int i = 0; i < number && item != nullptr; ++i) {
      item = reinterpret_cast<HTREEITEM>(
          SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    }
  }
  return item != nullptr &&
         SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}

// Sends the progress timer's tick as the system would and reads the label.
std::string Tick(Builder& builder, int label) {
  SendMessageW(builder.Dialog(), WM_TIMER, 1, 0);
  return builder.Text(label);
}

// What a setup program leaves behind: keys and values under both watched
// registry roots, a library in a subfolder of the system folder, and the
// application's files in its install directory.
class SampleInstallation {
 public:
  explicit SampleInstallation(const std::string& installDir) : installDir_(installDir) {
    name_ = "QuillanGuiTest-" + std::to_string(GetCurrentProcessId());
    systemSubfolder_ = GetSystemFolder() + "\\" + name_;
  }
  ~SampleInstallation() {
    DeleteKeyTree(HKEY_CURRENT_USER, "Software\\" + name_);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\" + name_);
    DeleteTree(systemSubfolder_);
  }
  void Install() {
    ASSERT_TRUE(MakeFolder(installDir_ + "\\Bin"));
    ASSERT_TRUE(WriteWholeFile(installDir_ + "\\Bin\\App.exe", "MZ sample"));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, "Software\\" + name_ + "\\设置", "InstallDir", installDir_));
    ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, "Software\\" + name_, "Version", 7));
    ASSERT_TRUE(MakeFolder(systemSubfolder_));
    ASSERT_TRUE(WriteWholeFile(systemSubfolder_ + "\\sample.dll", "sample library"));
  }
  const std::string& Name() const { return name_; }

 private:
  std::string installDir_;
  std::string name_;
  std::string systemSubfolder_;
};

// Cancel, Esc and the close box during a scan: each shows the warning and
// the dialog stays. Checked only while the scan is still running.
void ExpectCancelRefusedWhileScanning(Builder& builder, int statusLabel) {
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Cancel", [&] { Click(builder.Item(kCancel)); }},
      {"Esc", [&] { PressKey(builder.Dialog(), VK_ESCAPE); }},
      {"close box", [&] { PostMessageW(builder.Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& way : ways) {
    if (builder.Text(statusLabel) == kFinished) break;  // the scan was quicker than the test
    SCOPED_TRACE(way.first);
    way.second();
    builder.ExpectWarningAndDismiss(kStillScanning, statusLabel == kFirstStatus ? "warning-still-scanning" : nullptr);
    EXPECT_TRUE(IsWindow(builder.Dialog()));
  }
}

TEST(QuillanBuilder, WholeCaptureThroughTheDialogWritesThePackage) {
  TempFolder root("gui");
  const std::string installDir = root.Path() + "\\绿色软件";
  ASSERT_TRUE(MakeFolder(installDir));
  SampleInstallation sample(installDir);

  Builder builder;
  ASSERT_NE(nullptr, builder.Dialog());
  builder.ExpectState(kReady);
  builder.Screenshot("state-1-ready");
  // It opens in the middle of the screen's work area, as dialogs do, not
  // at its top-left corner.
  RECT frame = {};
  ASSERT_TRUE(GetWindowRect(builder.Dialog(), &frame));
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(builder.Dialog(), MONITOR_DEFAULTTONEAREST), &monitor));
  EXPECT_NEAR((frame.left + frame.right) / 2, (monitor.rcWork.left + monitor.rcWork.right) / 2, 3);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (monitor.rcWork.top + monitor.rcWork.bottom) / 2, 3);

  // Enter while OK is disabled must not close the dialog; the click after
  // it is served only if the dialog is still there.
  PressKey(builder.Dialog(), VK_RETURN);
  Click(builder.Item(kFirstScan));
  ASSERT_TRUE(WaitUntil([&] { return !builder.Enabled(kFirstScan); }));
  builder.ExpectState(kFirstScanRunning);

  // Seven ticks: one to six dots, then one dot again.
  const char* const expectedTicks[] = {"正在扫描.", "正在扫描..", "正在扫描...", "正在扫描....",
                                       "正在扫描.....", "正在扫描......", "正在扫描."};
  for (const char* expected : expectedTicks) EXPECT_EQ(expected, Tick(builder, kFirstStatus));
  builder.Screenshot("state-2-first-scan");
  ExpectCancelRefusedWhileScanning(builder, kFirstStatus);

  ASSERT_TRUE(WaitUntil([&] { return builder.Text(kFirstStatus) == kFinished; }, kScanTimeoutMs));
  ASSERT_TRUE(WaitUntil([&] { return builder.Enabled(kSecondScan); }));
  builder.ExpectState(kAwaitingInstall);
  builder.Screenshot("state-3-awaiting-install");

  sample.Install();
  const std::string program = installDir + "\\Bin\\App.exe";

  // The browse buttons open their windows; cancelling changes nothing.
  Click(builder.Item(kBrowseInstallDir));
  HWND picker = WaitForTopWindow(builder.ProcessId(), "#32770", "请选择游戏安装路径");
  ASSERT_NE(nullptr, picker);
  Click(GetDlgItem(picker, IDCANCEL));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(picker); }));
  EXPECT_EQ("", builder.Text(kInstallDir));

  // Choosing in the picker's tree fills field 1001: the root of drive D
  // (the session's second drive after C:) and then its Apps\Editor folder.
  const struct {
    std::vector<int> childPath;  // child numbers from the tree's root down
    const char* expected;
  } choices[] = {{{1}, "D:\\"}, {{1, 0, 0}, "D:\\Apps\\Editor"}};
  for (const auto& choice : choices) {
    Click(builder.Item(kBrowseInstallDir));
    picker = WaitForTopWindow(builder.ProcessId(), "#32770", "请选择游戏安装路径");
    ASSERT_NE(nullptr, picker);
    HWND tree = FindWindowExW(picker, nullptr, L"SysTreeView32", nullptr);
    ASSERT_NE(nullptr, tree);
    ASSERT_TRUE(SelectTreePath(tree, choice.childPath)) << choice.expected;
    HWND ok = GetDlgItem(picker, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return IsEnabled(ok); }));
    Click(ok);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(picker); }));
    EXPECT_EQ(choice.expected, builder.Text(kInstallDir));
  }
  Click(builder.Item(kBrowseProgram));
  HWND fileDialog = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (fileDialog = builder.OtherDialog()) != nullptr; }));
  SaveWindowScreenshot(fileDialog, "file-open");
  PostMessageW(fileDialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(fileDialog); }));
  EXPECT_EQ("", builder.Text(kProgram));

  // Step-3 checks, each refused with its message, then tried again.
  TempFolder other("gui-other");
  const std::string games = installDir + "2";  // shares the install directory's name as a prefix
  ASSERT_TRUE(MakeFolder(games));
  ASSERT_TRUE(WriteWholeFile(games + "\\x.exe", "MZ"));
  ASSERT_TRUE(WriteWholeFile(other.Path() + "\\App.exe", "MZ"));
  struct Refusal {
    std::string installDir, program;
    const char* message;
  } refusals[] = {
      {root.Path() + "\\不存在", program, kMissing},
      {program, program, kInvalid},  // a file as install directory
      {installDir, installDir + "\\Bin\\None.exe", kMissing},
      {installDir, installDir + "\\Bin", kInvalid},
      {installDir, other.Path() + "\\App.exe", kInvalid},
      {installDir, games + "\\x.exe", kInvalid},  // the folder boundary
  };
  bool first = true;
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.installDir + " | " + refusal.program);
    builder.SetText(kInstallDir, refusal.installDir);
    builder.SetText(kProgram, refusal.program);
    Click(builder.Item(kSecondScan));
    builder.ExpectWarningAndDismiss(refusal.message, first ? "warning-path-missing" : nullptr);
    first = false;
    builder.ExpectState(kAwaitingInstall);
  }

  // Accepted: white space around the folder and another letter case of
  // the install directory in the program path.
  builder.SetText(kInstallDir, "  " + installDir + " ");
  builder.SetText(kProgram, mbcs::ToLowerLatin(installDir) + "\\Bin\\App.exe");
  Click(builder.Item(kSecondScan));
  ASSERT_TRUE(WaitUntil([&] { return !builder.Enabled(kSecondScan); }));
  builder.ExpectState(kSecondScanRunning);
  builder.Screenshot("state-4-second-scan");
  ExpectCancelRefusedWhileScanning(builder, kSecondStatus);

  // OK stays disabled until the compare is done; the capture folder shows
  // when the second scan has finished and the compare runs.
  bool sawComparing = false;
  bool okEarly = false;
  ASSERT_TRUE(WaitUntil([&] {
    const bool finished = builder.Text(kSecondStatus) == kFinished;
    if (!finished && builder.Enabled(kOk)) okEarly = true;
    if (!finished && !sawComparing && IsDirectory(installDir + "\\KelpRegSystem32\\System32")) {
      sawComparing = true;
      // The compare may last only a moment: take the picture as it is.
      WritePng(CaptureWindow(builder.Dialog()), ScreenshotPath("state-5-comparing"));
    }
    return finished && builder.Enabled(kOk);
  }, kScanTimeoutMs));
  EXPECT_FALSE(okEarly);
  builder.ExpectState(kReadyToWrite);
  builder.Screenshot("state-6-ready-to-write");

  // Written while step 3 finished: the content file and the system file.
  EXPECT_EQ("%CIDir%", CapturedText(installDir, "Software\\" + sample.Name() + "\\设置", "InstallDir"));
  // The library went to this test's own system folder: the 32-bit one
  // when a 32-bit test runs on 64-bit Windows.
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  const std::string systemFiles = wow64 ? "SysWOW64" : "System32";
  EXPECT_EQ("sample library", ReadWholeFile(installDir + "\\KelpRegSystem32\\" + systemFiles +
                                            "\\" + sample.Name() + "\\sample.dll"));
  EXPECT_FALSE(PathExists(installDir + "\\Navolet.ini"));

  Click(builder.Item(kOk));
  ASSERT_TRUE(builder.Ended(10000)) << builder.OpenWarningText();
  EXPECT_EQ("[ExePro]\r\npath=Bin\\App.exe\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n",
            ReadWholeFile(installDir + "\\Navolet.ini"));
  const std::string launcher = ReadWholeFile(WindowsPath(QUILLAN_LAUNCHER_IMAGE));
  ASSERT_GT(launcher.size(), 1000u);
  EXPECT_TRUE(ReadWholeFile(installDir + "\\Navolet.exe") == launcher) << "the build's launcher, byte for byte";
}

TEST(QuillanBuilder, AboutBoxProgressTimerAndCancelAfterTheFirstScan) {
  Builder builder;
  ASSERT_NE(nullptr, builder.Dialog());

  // The system menu, opened as Alt+Space does, shows the About item under
  // a separator (seen in the screenshot); its command opens the About box.
  PostMessageW(builder.Dialog(), WM_SYSCOMMAND, SC_KEYMENU, ' ');
  HWND menu = nullptr;
  EXPECT_TRUE(WaitUntil([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr && IsWindowVisible(menu); }));
  if (menu != nullptr) {
    SaveWindowScreenshot(menu, "system-menu");
    PressKey(menu, VK_ESCAPE);
    PressKey(menu, VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(menu); }));
  }
  PostMessageW(builder.Dialog(), WM_SYSCOMMAND, 0x10, 0);
  HWND about = WaitForTopWindow(builder.ProcessId(), "#32770", "关于软件绿化工具");
  ASSERT_NE(nullptr, about);
  bool versionShown = false;
  for (HWND label : ChildrenOfClass(about, "Static")) versionShown |= WindowText(label) == "软件绿化工具 1.0";
  EXPECT_TRUE(versionShown);
  SaveWindowScreenshot(about, "about");
  Click(GetDlgItem(about, IDOK));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }));
  builder.ExpectState(kReady);

  // The real timer: the first text, one second after the start, has one dot.
  const DWORD start = GetTickCount();
  Click(builder.Item(kFirstScan));
  std::string firstChange;
  ASSERT_TRUE(WaitUntil([&] {
    firstChange = builder.Text(kFirstStatus);
    return firstChange != kWaiting;
  }, kScanTimeoutMs));
  if (firstChange != kFinished) {
    EXPECT_EQ("正在扫描.", firstChange);
    EXPECT_GE(GetTickCount() - start, 700u) << "the animation starts after one period";
  }

  ASSERT_TRUE(WaitUntil([&] { return builder.Text(kFirstStatus) == kFinished; }, kScanTimeoutMs));
  ASSERT_TRUE(WaitUntil([&] { return builder.Enabled(kSecondScan); }));
  Click(builder.Item(kCancel));
  EXPECT_TRUE(builder.Ended(10000)) << "Cancel closes at once after a scan";
  EXPECT_EQ(nullptr, builder.Warning(0));
}

// Steps 1 to 3 with the given paths, up to the end of the compare;
// install runs between the scans.
void CaptureThroughTheDialog(Builder& builder, const std::string& installDir,
                             const std::string& program,
                             const std::function<void()>& install = std::function<void()>()) {
  Click(builder.Item(kFirstScan));
  ASSERT_TRUE(WaitUntil([&] { return builder.Text(kFirstStatus) == kFinished; }, kScanTimeoutMs));
  ASSERT_TRUE(WaitUntil([&] { return builder.Enabled(kSecondScan); }));
  if (install) install();
  builder.SetText(kInstallDir, installDir);
  builder.SetText(kProgram, program);
  Click(builder.Item(kSecondScan));
  ASSERT_TRUE(WaitUntil([&] { return !builder.Enabled(kSecondScan); }));
}

TEST(QuillanBuilder, AContentFileThatCannotBeSavedIsAFailureAndOkStaysOff) {
  TempFolder root("gui-nosave");
  const std::string installDir = root.Path() + "\\App";
  const std::string contentFile = installDir + "\\KelpRegSystem32\\Registry\\KelpReg.fcr";
  CreateDirectoryChain(contentFile);
  ASSERT_TRUE(WriteWholeFile(installDir + "\\App.exe", "MZ"));
  // The temporary file's place is taken: the save cannot happen.
  ASSERT_TRUE(MakeFolder(contentFile + ".tmp"));

  Builder builder;
  ASSERT_NE(nullptr, builder.Dialog());
  CaptureThroughTheDialog(builder, installDir, installDir + "\\App.exe");
  HWND box = builder.Warning(kScanTimeoutMs);
  ASSERT_NE(nullptr, box);
  const std::string text = MessageBoxText(box);
  EXPECT_EQ(0u, text.find("无法写入注册表内容文件 " + contentFile)) << text;
  SaveWindowScreenshot(box, "warning-save-failed");
  Click(ChildrenOfClass(box, "Button").at(0));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  builder.ExpectState(kCaptureFailed);
  EXPECT_FALSE(PathExists(contentFile));

  // Enter does nothing; Cancel closes, and no package was written.
  PressKey(builder.Dialog(), VK_RETURN);
  Click(builder.Item(kCancel));
  ASSERT_TRUE(builder.Ended(10000));
  EXPECT_FALSE(PathExists(installDir + "\\Navolet.ini"));
  EXPECT_FALSE(PathExists(installDir + "\\Navolet.exe"));
}

// A capture that could not take everything says what it left out before
// the operator writes the package: here a new system file the installer
// still holds open without sharing.
TEST(QuillanBuilder, WhatTheCaptureLeftOutIsNamedAndOkStillWritesThePackage) {
  TempFolder root("gui-leftout");
  const std::string installDir = root.Path() + "\\App";
  ASSERT_TRUE(MakeFolder(installDir));
  ASSERT_TRUE(WriteWholeFile(installDir + "\\App.exe", "MZ"));
  const std::string locked =
      GetSystemFolder() + "\\QuillanGuiLocked-" + std::to_string(GetCurrentProcessId()) + ".dll";

  Builder builder;
  ASSERT_NE(nullptr, builder.Dialog());
  Click(builder.Item(kFirstScan));
  ASSERT_TRUE(WaitUntil([&] { return builder.Enabled(kSecondScan); }, kScanTimeoutMs));
  HANDLE held = CreateFileW(Wide(locked).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  builder.SetText(kInstallDir, installDir);
  builder.SetText(kProgram, installDir + "\\App.exe");
  Click(builder.Item(kSecondScan));

  HWND box = builder.Warning(kScanTimeoutMs);
  CloseHandle(held);
  ASSERT_NE(nullptr, box);
  const std::string text = MessageBoxText(box);
  EXPECT_EQ(0u, text.find("扫描结束，但以下内容未能收入软件包：")) << text;
  EXPECT_NE(std::string::npos, text.find("无法复制的文件 1 个：\n  " + locked)) << text;
  SaveWindowScreenshot(box, "warning-left-out");
  Click(ChildrenOfClass(box, "Button").at(0));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  builder.ExpectState(kReadyToWrite);
  Click(builder.Item(kOk));
  ASSERT_TRUE(builder.Ended(10000));
  EXPECT_TRUE(PathExists(installDir + "\\Navolet.exe"));
}

TEST(QuillanBuilder, OkThatCannotWriteTheLauncherSaysSoAndStaysOpen) {
  TempFolder root("gui-nolauncher");
  const std::string installDir = root.Path() + "\\App";
  ASSERT_TRUE(MakeFolder(installDir));
  ASSERT_TRUE(WriteWholeFile(installDir + "\\App.exe", "MZ"));
  // A folder where the launcher must go.
  ASSERT_TRUE(MakeFolder(installDir + "\\Navolet.exe"));

  Builder builder;
  ASSERT_NE(nullptr, builder.Dialog());
  CaptureThroughTheDialog(builder, installDir, installDir + "\\App.exe");
  ASSERT_TRUE(WaitUntil([&] { return builder.Enabled(kOk); }, kScanTimeoutMs));
  Click(builder.Item(kOk));
  builder.ExpectWarningAndDismiss("无法写入 " + installDir + "\\Navolet.exe，软件包不完整！",
                                  "warning-package-incomplete");
  EXPECT_FALSE(builder.Ended(0)) << "the dialog stays open";
  builder.ExpectState(kReadyToWrite);

  // Once the way is free, OK completes the package.
  ASSERT_TRUE(RemoveDirectoryW(Wide(installDir + "\\Navolet.exe").c_str()));
  Click(builder.Item(kOk));
  ASSERT_TRUE(builder.Ended(10000));
  EXPECT_EQ("[ExePro]\r\npath=App.exe\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n",
            ReadWholeFile(installDir + "\\Navolet.ini"));
  EXPECT_TRUE(ReadWholeFile(installDir + "\\Navolet.exe") ==
              ReadWholeFile(WindowsPath(QUILLAN_LAUNCHER_IMAGE)));
}

// An install directory whose name no code page holds, given through its
// box: the box keeps it whole, the capture finds the folder in a value
// the installer wrote and relocates it, and OK writes the package there.
TEST(QuillanBuilder, AnInstallDirectoryOutsideTheCodePageIsCapturedWhole) {
  TempFolder root("gui-unicode");
  const std::string installDir = root.Path() + "\\Acc® Viewer™ 한국어 😀";
  ASSERT_TRUE(MakeFolder(installDir));
  ASSERT_TRUE(WriteWholeFile(installDir + "\\App.exe", "MZ"));
  ScratchRegKey key("gui-unicode");

  Builder builder;
  ASSERT_NE(nullptr, builder.Dialog());
  CaptureThroughTheDialog(builder, installDir, installDir + "\\App.exe", [&] {
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, key.Path(), "Path", installDir + "\\App.exe"));
  });
  EXPECT_EQ(installDir, builder.Text(kInstallDir));
  ASSERT_TRUE(WaitUntil([&] { return builder.Enabled(kOk); }, kScanTimeoutMs));
  // The picture shows the name's end, where the characters outside GBK are.
  SendMessageW(builder.Item(kInstallDir), EM_SETSEL, 0x7FFF, 0x7FFF);
  SendMessageW(builder.Item(kInstallDir), EM_SCROLLCARET, 0, 0);
  builder.Screenshot("state-unicode-install-dir");
  EXPECT_EQ("%CIDir%\\App.exe", CapturedText(installDir, key.Path(), "Path"));

  Click(builder.Item(kOk));
  ASSERT_TRUE(builder.Ended(10000)) << builder.OpenWarningText();
  EXPECT_EQ("[ExePro]\r\npath=App.exe\r\n[Session]\r\nCleanUp=1\r\nSaveSettings=1\r\n",
            ReadWholeFile(installDir + "\\Navolet.ini"));
  EXPECT_TRUE(PathExists(installDir + "\\Navolet.exe"));
}

}  // namespace
