#include "MyQuillanBuilderDlg.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AboutDlg.h"
#include "BrowseForFolder.h"
#include "CaptureTexts.h"
#include "MbcsText.h"
#include "resource.h"
#include "WideText.h"
#include "ui/FileOpenDialog.h"

const char CMyQuillanBuilderDlg::kProjectPage[] = "https://quillan.example.org/";

namespace {

constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressPeriodMs = 1000;

// Capture notifications, posted from the worker that completed a phase.
// The LPARAM is a heap copy of the outcome, owned by the receiver.
constexpr UINT kFirstScanDoneMessage = WM_APP + 1;
constexpr UINT kCaptureDoneMessage = WM_APP + 3;

const char* const kProgressTexts[] = {
    "正在扫描.", "正在扫描..", "正在扫描...", "正在扫描....", "正在扫描.....", "正在扫描......",
};
const char kScanFinished[] = "扫描结束！";
const char kWarningTitle[] = "注意";
const char kStillScanning[] = "现在正在扫描中，请先等待扫描完成再退出！";
const char kScanFailed[] = "扫描失败！";
const char kLeftOutHeading[] = "扫描结束，但以下内容未能收入软件包：";

// What a finished capture could not take into the package, for the
// operator to see before writing it; empty when nothing was left out.
std::string LeftOutText(const CaptureResult& result) {
  std::string text;
  for (const std::vector<std::string>& block : LeftOutTexts(result)) {
    text += "\n";
    for (const std::string& line : block) text += "\n" + line;
  }
  return text.empty() ? text : kLeftOutHeading + text;
}

// Posts a heap copy of payload; the copy is freed when the post fails.
template <typename Payload>
void PostOwned(HWND window, UINT message, const Payload& payload) {
  auto* copy = new (std::nothrow) Payload(payload);
  if (copy == nullptr) return;
  if (!PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

}  // namespace

CMyQuillanBuilderDlg::CMyQuillanBuilderDlg()
    : ModalDialog(IDD_QUILLANBUILDER_DIALOG),
      Icon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      Link(kProjectPage, false),
      Capture(*this) {}

CMyQuillanBuilderDlg::~CMyQuillanBuilderDlg() {
  // The workers call back into this object: stop them before any member
  // goes.
  Capture.StopAndWait();
}

void CMyQuillanBuilderDlg::BindControls() { Link.Attach(Window(), IDC_LINK); }

BOOL CMyQuillanBuilderDlg::OnInitDialog() {
  HMENU systemMenu = GetSystemMenu(Window(), FALSE);
  wchar_t aboutText[256] = {};
  if (systemMenu != nullptr &&
      LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, aboutText, 256) > 0) {
    AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutText);
  }
  SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
  SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon));

  for (int id : {IDC_BROWSE_INSTALL_DIR, IDC_BROWSE_PROGRAM, IDC_START_SECOND_SCAN, IDOK}) {
    EnableItem(id, false);
  }
  NotifyWindow = Window();
  Scanning = 0;
  return TRUE;
}

bool CMyQuillanBuilderDlg::OnCommand(int id, int notifyCode, HWND) {
  if (notifyCode != BN_CLICKED) return false;
  switch (id) {
    case IDC_BROWSE_INSTALL_DIR:
      OnBrowseInstallDir();
      return true;
    case IDC_BROWSE_PROGRAM:
      OnBrowseProgram();
      return true;
    case IDC_START_FIRST_SCAN:
      OnStartFirstScan();
      return true;
    case IDC_START_SECOND_SCAN:
      OnStartSecondScan();
      return true;
    default:
      return false;
  }
}

bool CMyQuillanBuilderDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT& result) {
  switch (message) {
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != IDM_ABOUTBOX) return false;  // move, close, minimise...
      OnSysCommand(wParam);
      return true;
    case WM_PAINT:
      return OnPaint();
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(Icon);
      return true;
    case WM_TIMER:
      OnTimer(wParam);
      return false;  // default processing follows in every case
    case kFirstScanDoneMessage: {
      std::unique_ptr<std::string> error(reinterpret_cast<std::string*>(lParam));
      if (error) ApplyFirstScanDone(*error);
      return true;
    }
    case kCaptureDoneMessage: {
      std::unique_ptr<CaptureResult> outcome(reinterpret_cast<CaptureResult*>(lParam));
      if (outcome) ApplyCaptureDone(*outcome);
      return true;
    }
    default:
      return false;
  }
}

void CMyQuillanBuilderDlg::OnSysCommand(WPARAM) {
  CAboutDlg about;
  about.RunModal(Window());
}

bool CMyQuillanBuilderDlg::OnPaint() {
  if (!IsIconic(Window())) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(Window(), &paint);
  SendMessageW(Window(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int iconWidth = GetSystemMetrics(SM_CXICON);
  const int iconHeight = GetSystemMetrics(SM_CYICON);
  RECT client;
  GetClientRect(Window(), &client);
  const int x = (client.right - client.left - iconWidth + 1) / 2;
  const int y = (client.bottom - client.top - iconHeight + 1) / 2;
  DrawIcon(dc, x, y, Icon);
  EndPaint(Window(), &paint);
  return true;
}

void CMyQuillanBuilderDlg::OnTimer(UINT_PTR timerId) {
  if (timerId != kProgressTimer || ProgressLabel == 0) return;
  SetItemText(ProgressLabel, kProgressTexts[ProgressTick % 6]);
  ++ProgressTick;
}

void CMyQuillanBuilderDlg::OnBrowseInstallDir() {
  std::string chosen;
  if (!BrowseForFolder(Window(), &chosen)) return;
  InstallDir = chosen;
  SetItemText(IDC_INSTALL_DIR, InstallDir);
}

void CMyQuillanBuilderDlg::OnBrowseProgram() {
  FileOpenRequest request;
  request.FilterDescription = "执行程序 (*.exe)";
  request.FilterPattern = "*.exe";
  // A typed name without extension gets ".exe".
  request.DefaultExtension = "exe";
  request.InitialFolder = InstallDir;
  request.Options = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  std::string program;
  if (ShowFileOpenDialog(Window(), request, program)) {
    SetItemText(IDC_PROGRAM_PATH, program);
  }
}

void CMyQuillanBuilderDlg::StartProgressAnimation(int label) {
  // Set before the watchers start, so no notification finds them unset.
  Scanning = 1;
  ProgressLabel = label;
  ProgressTick = 0;
  SetTimer(Window(), kProgressTimer, kProgressPeriodMs, nullptr);
}

void CMyQuillanBuilderDlg::OnStartFirstScan() {
  EnableItem(IDC_START_FIRST_SCAN, false);
  StartProgressAnimation(IDC_FIRST_SCAN_STATUS);
  Capture.StartFirstScan();
}

void CMyQuillanBuilderDlg::OnStartSecondScan() {
  InstallDir = ItemText(IDC_INSTALL_DIR);
  mbcs::TrimTrailingWhiteSpace(InstallDir);
  mbcs::TrimLeadingWhiteSpace(InstallDir);
  std::string program = ItemText(IDC_PROGRAM_PATH);
  mbcs::TrimWhiteSpace(program);

  const PackagePathCheck check = Capture.AcceptPaths(InstallDir, program);
  if (check != PackagePathCheck::Accepted) {
    ShowWarning(PackagePathMessage(check));
    return;
  }
  for (int id : {IDC_BROWSE_PROGRAM, IDC_BROWSE_INSTALL_DIR, IDC_START_SECOND_SCAN}) {
    EnableItem(id, false);
  }
  StartProgressAnimation(IDC_SECOND_SCAN_STATUS);
  Capture.FinishCapture();
}

void CMyQuillanBuilderDlg::OnFirstScanDone(const std::string& error) {
  PostOwned(NotifyWindow.load(), kFirstScanDoneMessage, error);
}

void CMyQuillanBuilderDlg::OnCaptureDone(const CaptureResult& result) {
  PostOwned(NotifyWindow.load(), kCaptureDoneMessage, result);
}

void CMyQuillanBuilderDlg::EndScanning(int statusLabel, const char* statusText) {
  KillTimer(Window(), kProgressTimer);
  Scanning = 0;
  SetItemText(statusLabel, statusText);
}

void CMyQuillanBuilderDlg::ApplyFirstScanDone(const std::string& error) {
  if (!error.empty()) {
    // Nothing was scanned: the operator may try again.
    EndScanning(IDC_FIRST_SCAN_STATUS, kScanFailed);
    EnableItem(IDC_START_FIRST_SCAN, true);
    ShowWarning(error);
    return;
  }
  EndScanning(IDC_FIRST_SCAN_STATUS, kScanFinished);
  EnableItem(IDC_START_FIRST_SCAN, false);
  for (int id : {IDC_BROWSE_INSTALL_DIR, IDC_BROWSE_PROGRAM, IDC_START_SECOND_SCAN}) {
    EnableItem(id, true);
  }
}

void CMyQuillanBuilderDlg::ApplyCaptureDone(const CaptureResult& result) {
  if (result.Failed()) {
    // No content file, no package: OK stays disabled.
    EndScanning(IDC_SECOND_SCAN_STATUS, kScanFailed);
    ShowWarning(result.Error);
    return;
  }
  EndScanning(IDC_SECOND_SCAN_STATUS, kScanFinished);
  EnableItem(IDOK, true);
  const std::string leftOut = LeftOutText(result);
  if (!leftOut.empty()) ShowWarning(leftOut);
  // An existing variable the installer changed in another way than by
  // adding list entries travels as a whole new value: the operator should
  // know before the package replaces the target's value for the program.
  std::string replaced;
  for (const std::string& line : ReplacedVariablesText(result)) replaced += (replaced.empty() ? "" : "\n") + line;
  if (!replaced.empty()) ShowWarning(replaced);
}

void CMyQuillanBuilderDlg::OnOK() {
  // Enter reaches here even while the default button is disabled; before
  // the compare has finished there is no package to complete.
  if (!IsWindowEnabled(Item(IDOK))) return;
  // For the paths step 3 accepted.
  const PackageOutputResult output = Capture.WriteOutput();
  if (!output.Complete()) {
    // The package is not complete: say which file is missing and stay open,
    // so the operator can free the folder and press OK again.
    ShowWarning("无法写入 " + output.MissingFile + "，软件包不完整！");
    return;
  }
  EndDialog(IDOK);
}

void CMyQuillanBuilderDlg::OnCancel() {
  if (Scanning != 0) {
    ShowWarning(kStillScanning);
    return;
  }
  EndDialog(IDCANCEL);
}

void CMyQuillanBuilderDlg::ShowWarning(const std::string& text) {
  MessageBoxW(Window(), Wide(text).c_str(), Wide(kWarningTitle).c_str(), MB_OK | MB_ICONWARNING);
}

std::string CMyQuillanBuilderDlg::ItemText(int id) const {
  HWND item = Item(id);
  const int length = GetWindowTextLengthW(item);
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(item, text.data(), length + 1);
  return Utf8(text.data());
}

void CMyQuillanBuilderDlg::SetItemText(int id, const std::string& text) {
  SetDlgItemTextW(Window(), id, Wide(text).c_str());
}

void CMyQuillanBuilderDlg::EnableItem(int id, bool enable) { EnableWindow(Item(id), enable ? TRUE : FALSE); }
