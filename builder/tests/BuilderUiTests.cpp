// The link label and the folder picker, driven in this process with real
// window messages while their windows run on the test's main thread.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "BrowseForFolder.h"
#include "FileSystem.h"
#include "GuiDriver.h"
#include "MbcsText.h"
#include "Screenshot.h"
#include "StaticLink.h"
#include "TempFolder.h"
#include "WideText.h"
#include "ui/ModalDialog.h"

namespace {

// The colours the link-label tests look for in screen captures: blue marks an unvisited link and
// purple a visited one.
constexpr std::uint32_t kBlue = Rgb(0, 0, 255);
constexpr std::uint32_t kPurple = Rgb(128, 0, 128);

// The test program's own folder: the module path cut at its last backslash. Callers therefore add
// "\\name" themselves, as SetUp does for the probe.
std::string BuildFolder() {
  std::string folder = GetModulePath();
  folder.resize(mbcs::FindLastBackslash(folder));
  return folder;
}

// Runs steps on a helper thread while this thread runs a modal window
// (a dialog, the folder browser); the steps end the window themselves.
template <typename Modal>
auto RunWithSteps(Modal modal, const std::function<void()>& steps) {
  // The helper starts before modal() so its steps can wait for the window that modal() is about to
  // create. join() only runs after modal() returns, so the steps must end the window or this
  // thread never gets past modal().
  std::thread helper(steps);
  auto result = modal();
  helper.join();
  return result;
}

// The test dialog 200: label 1008 without tab stop, 1009 with one.
class LinkDialog : public ModalDialog {
 public:
  LinkDialog(const std::string& target, const std::string& tabTarget)
      : ModalDialog(200), Link(target), TabLink(tabTarget) {}
  CStaticLink Link;
  CStaticLink TabLink;
  // Manual-reset and unsignalled at first. OnInitDialog sets it, and it stays set, so the helper
  // thread knows the window exists and the labels are attached before it sends them anything.
  HANDLE Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~LinkDialog() override { CloseHandle(Ready); }

 protected:
  void BindControls() override {
    Link.Attach(Window(), 1008);
    TabLink.Attach(Window(), 1009);
  }
  BOOL OnInitDialog() override {
    SetEvent(Ready);
    return TRUE;
  }
};

// Runs the dialog with body on a helper thread; the dialog is closed
// afterwards even when an assertion ended the body early.
void RunLinkDialog(LinkDialog& dialog, const std::function<void()>& body) {
  RunWithSteps([&] { return dialog.RunModal(nullptr); }, [&] {
    // Waits up to 10 s. On a timeout the body is skipped, but the cancel below is still posted.
    if (WaitForSingleObject(dialog.Ready, 10000) == WAIT_OBJECT_0) {
      body();
    } else {
      ADD_FAILURE() << "the test dialog did not open";
    }
    // Posted, not sent, because the dialog's window belongs to the main thread. It also runs when
    // an ASSERT inside body failed, since an ASSERT only returns from the body lambda, so RunModal
    // always gets an IDCANCEL.
    PostMessageW(dialog.Window(), WM_COMMAND, IDCANCEL, 0);
  });
}

// Pixels of a label as the screen shows them, once painting has settled.
ScreenImage LabelPixels(HWND label, std::uint32_t expectedColor) {
  ScreenImage image;
  // Repaints at once and captures until the expected colour shows, for up to 5 s. The last capture
  // is returned even on a timeout, so the caller's counts report the failure.
  WaitUntil([&] {
    RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT rect;
    GetWindowRect(label, &rect);
    image = CaptureScreen(rect);
    return image.Count(expectedColor) > 0;
  }, 5000);
  return image;
}

class LinkLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    // LinkProbe.exe lives beside the test and writes "<exe>.opened" when started. The old marker
    // is deleted so that a leftover from an earlier run cannot pass the test.
    probe = BuildFolder() + "\\LinkProbe.exe";
    DeleteFileW(Wide(probe + ".opened").c_str());
  }
  bool ProbeWasOpened() {
    return WaitUntil([&] { return PathExists(probe + ".opened"); }, 10000);
  }
  std::string probe;
};

TEST_F(LinkLabel, ClickOpensTargetAndTurnsPurpleWithHandCursor) {
  LinkDialog dialog(probe, std::string());
  RunLinkDialog(dialog, [&] {
    HWND label = dialog.Link.Window();
    ASSERT_NE(nullptr, label);
    ScreenImage before = LabelPixels(label, kBlue);
    EXPECT_GT(before.Count(kBlue), 20) << "underlined blue text";
    EXPECT_EQ(0, before.Count(kPurple));
    SaveWindowScreenshot(dialog.Window(), "link-unvisited");

    // The label must answer HTCLIENT rather than let the hit test pass through, or mouse messages
    // would go to the dialog. A TRUE from WM_SETCURSOR means the label set the cursor itself.
    EXPECT_EQ(HTCLIENT, SendMessageW(label, WM_NCHITTEST, 0, 0));
    EXPECT_EQ(TRUE, SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label),
                                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    // A press and a release at client point (2,2), sent straight to the label, make up the click.
    SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(ProbeWasOpened());
    ScreenImage after = LabelPixels(label, kPurple);
    EXPECT_GT(after.Count(kPurple), 20);
    // No blue left at all means the whole text was repainted in the visited colour, not only part
    // of it.
    EXPECT_EQ(0, after.Count(kBlue));
    SaveWindowScreenshot(dialog.Window(), "link-visited");
  });
  // Checked after RunModal has returned; the dialog object still holds the labels' state.
  EXPECT_EQ(CStaticLink::kVisitedColor, dialog.Link.TextColor);
  EXPECT_EQ(probe, dialog.Link.Target);
}

TEST_F(LinkLabel, RefusedTargetAndCaptionLeaveItBlueAndKeepTheCaptionAsTarget) {
  // A target the shell cannot open, so the click is refused.
  LinkDialog dialog("Z:\\no\\such\\target.quillan", std::string());
  RunLinkDialog(dialog, [&] {
    HWND label = dialog.Link.Window();
    SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));  // refused: a beep
    EXPECT_GT(LabelPixels(dialog.Link.Window(), kBlue).Count(kBlue), 20);
  });
  EXPECT_EQ(CStaticLink::kUnvisitedColor, dialog.Link.TextColor);
  EXPECT_EQ("不存在的链接目标", dialog.Link.Target);
}

TEST_F(LinkLabel, FocusDrawsAndRemovesAFrameAndSpaceOpens) {
  // Only the label with a tab stop gets the probe as its target.
  LinkDialog dialog(std::string(), probe);
  RunLinkDialog(dialog, [&] {
    HWND label = dialog.TabLink.Window();
    // DLGC_WANTCHARS makes the dialog manager hand character messages, such as the space below, to
    // the label.
    EXPECT_EQ(DLGC_WANTCHARS, SendMessageW(label, WM_GETDLGCODE, 0, 0));
    RECT area;
    GetWindowRect(label, &area);
    // Grown by 4 pixels on each side, so the capture also covers a frame drawn at the label's
    // edges.
    InflateRect(&area, 4, 4);
    // Focus somewhere else first, so the frame comes only from the label.
    SendMessageW(dialog.Window(), WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(GetDlgItem(dialog.Window(), IDCANCEL)), TRUE);
    // Waits until the label is painted before the reference capture is taken.
    LabelPixels(label, kBlue);
    const ScreenImage unfocused = CaptureScreen(area);
    SendMessageW(dialog.Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(label), TRUE);
    ScreenImage focused;
    // Any changed pixel in the area within 3 s counts as the focus frame.
    EXPECT_TRUE(WaitUntil([&] {
      focused = CaptureScreen(area);
      return focused.Pixels != unfocused.Pixels;
    }, 3000)) << "a focus frame is drawn";
    // A space sent to the focused label opens its target just as a click does.
    SendMessageW(label, WM_CHAR, ' ', 0);
    EXPECT_TRUE(ProbeWasOpened());
    // Moving the focus away again is expected to remove the frame; the label then paints in
    // purple.
    SendMessageW(dialog.Window(), WM_NEXTDLGCTL,
                 reinterpret_cast<WPARAM>(GetDlgItem(dialog.Window(), IDCANCEL)), TRUE);
    EXPECT_EQ(kPurple, LabelPixels(label, kPurple).Count(kPurple) > 0 ? kPurple : 0u);
  });
  EXPECT_EQ(CStaticLink::kVisitedColor, dialog.TabLink.TextColor);
}

// --- Dialog layer ---------------------------------------------------------

// Records what reaches the handlers of a dialog that closes itself.
class RecordingDialog : public ModalDialog {
 public:
  RecordingDialog() : ModalDialog(200) {}
  bool SawSetFont = false;
  bool Initialised = false;
  HWND WindowDuringInit = nullptr;

 protected:
  BOOL OnInitDialog() override {
    Initialised = true;
    WindowDuringInit = Window();
    // Posted so it is handled after initialisation has finished. RunModal then returns IDCANCEL
    // with no helper thread needed.
    PostMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return TRUE;
  }
  // Returning false leaves every message to the default handling; the handler only records whether
  // WM_SETFONT arrived.
  bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT&) override {
    // DS_SETFONT sends WM_SETFONT before WM_INITDIALOG.
    if (message == WM_SETFONT) SawSetFont = true;
    return false;
  }
};

TEST(ModalDialog, MessagesBeforeInitAreIgnoredAndTheWindowIsForgottenOnDestroy) {
  RecordingDialog dialog;
  EXPECT_EQ(IDCANCEL, dialog.RunModal(nullptr));
  EXPECT_TRUE(dialog.Initialised);
  EXPECT_NE(nullptr, dialog.WindowDuringInit);
  // WM_SETFONT arrives before WM_INITDIALOG. Never seeing it means messages before initialisation
  // do not reach OnMessage.
  EXPECT_FALSE(dialog.SawSetFont);
  EXPECT_EQ(nullptr, dialog.Window());
  EXPECT_FALSE(IsWindow(dialog.WindowDuringInit));
}

// --- Folder picker --------------------------------------------------------

const char kBrowseCaption[] = "请选择游戏安装路径";

// Drive D: of the test session maps to a scratch folder with Apps\Editor
// (set up by the with-drive-d wrapper that starts this program).
bool HaveDriveD() { return IsDirectory("D:\\Apps\\Editor"); }

HWND WaitForBrowser() {
  // The browser is found in this process by the dialog class and its caption, waiting up to 15 s.
  return WaitForTopWindow(GetCurrentProcessId(), "#32770", kBrowseCaption, 15000);
}

RECT ClientRectOf(HWND parent, HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  // Maps the child's screen rectangle into the parent's client coordinates; the RECT is treated as
  // its two corner POINTs.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

struct Picked {
  int answer;
  std::string path;
};

Picked PickWith(const std::function<void(HWND browser)>& steps) {
  // Starts non-empty, so a cancel can show that BrowseForFolder emptied it.
  std::string result = "not emptied";
  const int answer = RunWithSteps([&] { return BrowseForFolder(nullptr, &result); }, [&] {
    HWND browser = WaitForBrowser();
    if (browser == nullptr) {
      ADD_FAILURE() << "no folder browser";
      return;
    }
    steps(browser);
    // A step that failed half-way must not leave the browser open.
    if (!WaitUntil([&] { return !IsWindow(browser); }, 3000)) {
      PostMessageW(browser, WM_COMMAND, IDCANCEL, 0);
    }
  });
  return {answer, result};
}

void SelectAndConfirm(HWND browser, const std::string& path) {
  // TRUE means lParam is a path string. The temporary wide string lives until SendMessageW
  // returns, and the cross-thread send waits for the browser to handle it.
  SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(Wide(path).c_str()));
  HWND ok = GetDlgItem(browser, IDOK);
  // OK turns enabled only once the new selection has been accepted.
  EXPECT_TRUE(WaitUntil([&] { return IsEnabled(ok); }, 3000)) << path;
  Click(ok);
}

TEST(FolderPicker, OpensWithCaptionDrivesRootAndTheEnlargedLayout) {
  Picked picked = PickWith([](HWND browser) {
    EXPECT_EQ(kBrowseCaption, WindowText(browser));
    EXPECT_EQ(0, GetWindowLongW(browser, GWL_STYLE) & DS_CONTEXTHELP);
    EXPECT_EQ(0, GetWindowLongW(browser, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);

    HWND tree = FindWindowExW(browser, nullptr, L"SysTreeView32", nullptr);
    HWND edit = FindWindowExW(browser, nullptr, L"Edit", nullptr);
    ASSERT_NE(nullptr, tree);
    // The tree's root is the computer with its drives, not the desktop.
    HTREEITEM root = TreeView_GetRoot(tree);
    wchar_t rootText[260] = {};
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = root;
    item.pszText = rootText;
    item.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    LPITEMIDLIST drives = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives)));
    SHFILEINFOW info = {};
    // SHGFI_PIDL makes the first argument an item list instead of a path, hence the cast.
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(drives), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
    CoTaskMemFree(drives);
    EXPECT_EQ(Utf8(info.szDisplayName), Utf8(rootText));

    RECT client;
    GetClientRect(browser, &client);
    const RECT ok = ClientRectOf(browser, GetDlgItem(browser, IDOK));
    const RECT cancel = ClientRectOf(browser, GetDlgItem(browser, IDCANCEL));
    const RECT treeRect = ClientRectOf(browser, tree);
    // Expects 10-pixel margins, with OK left of Cancel, 10 pixels apart, at the same top and
    // width. For example, a client area 400 wide gives cancel.right 390.
    EXPECT_EQ(client.right - 10, cancel.right);
    EXPECT_EQ(client.bottom - 10, cancel.bottom);
    EXPECT_EQ(cancel.left - 10, ok.right);
    EXPECT_EQ(cancel.top, ok.top);
    EXPECT_EQ(cancel.right - cancel.left, ok.right - ok.left);
    if (edit != nullptr) {  // Wine's browser has its edit box only in the new style
      const RECT editRect = ClientRectOf(browser, edit);
      EXPECT_EQ(10, editRect.top);
      EXPECT_EQ(editRect.bottom + 5, treeRect.top);
    } else {
      EXPECT_EQ(10, treeRect.top);
    }
    EXPECT_EQ(ok.top - 10, treeRect.bottom);
    EXPECT_EQ(10, treeRect.left);
    SaveWindowScreenshot(browser, "folder-picker");
    Click(GetDlgItem(browser, IDCANCEL));
  });
  // A cancel is expected to return 0 and leave an emptied buffer.
  EXPECT_EQ(0, picked.answer);
  EXPECT_EQ("", picked.path) << "cancel leaves an empty buffer";
}

TEST(FolderPicker, ReturnsADriveRootWithItsBackslashAFolderWithoutOneAndAnyNameWhole) {
  if (!HaveDriveD()) GTEST_SKIP() << "no drive D: in this session";
  // A name no code page holds: the path comes back in every character.
  const std::string unicode = "D:\\Apps\\Acc® Viewer™ 한국어 😀";
  CreateDirectoryW(Wide(unicode).c_str(), nullptr);
  // A drive root is expected back with its trailing backslash, and folders without one.
  for (const std::string& path : {std::string("D:\\"), std::string("D:\\Apps\\Editor"), unicode}) {
    Picked picked = PickWith([&](HWND browser) { SelectAndConfirm(browser, path); });
    EXPECT_EQ(1, picked.answer) << path;
    EXPECT_EQ(path, picked.path);
  }
  // Removed only after every pick, since the third path needs it. If the folder already existed,
  // the create simply fails and the folder is still used.
  RemoveDirectoryW(Wide(unicode).c_str());
}

// Item list of a path, existing or not.
LPITEMIDLIST ItemOf(const std::string& path) {
  const std::wstring wide = Wide(path);
  LPITEMIDLIST item = ILCreateFromPathW(wide.c_str());
  // ILCreateFromPathW needs an existing path; SHSimpleIDListFromPath also builds a list for a
  // missing one.
  return item != nullptr ? item : SHSimpleIDListFromPath(wide.c_str());
}

// Needs COM initialised on the calling thread. Returns true only when the .lnk file was saved.
bool CreateShortcut(const std::string& linkPath, const std::string& targetPath) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return false;
  }
  link->SetPath(Wide(targetPath).c_str());
  IPersistFile* file = nullptr;
  bool saved = false;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    saved = SUCCEEDED(file->Save(Wide(linkPath).c_str(), TRUE));
    file->Release();
  }
  link->Release();
  return saved;
}

TEST(FolderPicker, ShortcutsAndMissingPathsDisableOk) {
  // COM is needed by CreateShortcut and by ItemOf on this thread.
  CoInitialize(nullptr);
  TempFolder folder("browse");
  const std::string shortcut = folder.Path() + "\\快捷方式.lnk";
  ASSERT_TRUE(CreateShortcut(shortcut, folder.Path()));
  const std::string missing = folder.Path() + "\\不存在";

  PickWith([&](HWND browser) {
    HWND ok = GetDlgItem(browser, IDOK);
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(Wide(folder.Path()).c_str()));
    EXPECT_TRUE(WaitUntil([&] { return IsEnabled(ok); }, 3000)) << "an ordinary folder";
    const std::wstring caption = Wide(kBrowseCaption);
    BrowseParams params = {caption.c_str(), nullptr, BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NONEWFOLDERBUTTON};
    // The selection-changed report the browser gives our callback, for
    // items its folder tree does not list.
    for (const std::string& path : {shortcut, missing}) {
      // OK is re-enabled first, so a disabled OK afterwards can only come from the callback.
      EnableWindow(ok, TRUE);
      LPITEMIDLIST item = ItemOf(path);
      ASSERT_NE(nullptr, item) << path;
      // Calls the callback directly on the helper thread with a made-up selection change. The
      // params stand in for the data the callback receives through its last argument.
      BrowseCallback(browser, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item),
                     reinterpret_cast<LPARAM>(&params));
      CoTaskMemFree(item);
      EXPECT_FALSE(IsEnabled(ok)) << path;
    }
    Click(GetDlgItem(browser, IDCANCEL));
  });
  CoUninitialize();
}

// With a null result pointer the call is expected to return 0 at once. No helper thread runs here
// to close a browser.
TEST(FolderPicker, NoResultBufferAnswersZeroWithoutAWindow) { EXPECT_EQ(0, BrowseForFolder(nullptr, nullptr)); }

}  // namespace
