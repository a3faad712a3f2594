/*
 * Makes a subclassed static label act as a link. WindowProc sends hit-testing, reflected colour
 * requests, clicks, the space key, cursor and focus messages to the helpers. On the first colour
 * request an underlined copy of the label's font is built, the original is kept in textFont_, and
 * the control gets the copy; the destructor gives the original back before deleting the copy.
 * OpenTarget tries three candidates in turn and turns the text purple only on success.
 */
#include "StaticLink.h"

#include <shellapi.h>

#include <vector>

#include "WideText.h"
#include "ui/ModalDialog.h"

namespace {

// One hand cursor for every label, loaded on first use.
HCURSOR handCursor = nullptr;

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One extra slot for the terminator; a zero length gives an empty string.
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  return std::wstring(text.data());
}

std::string LoadStringResource(UINT id) {
  wchar_t text[1024] = {};
  // LoadStringW returns the number of characters copied, so 0 (no such resource) gives an empty
  // string.
  const int length = LoadStringW(GetModuleHandleW(nullptr), id, text, 1024);
  return length > 0 ? Utf8(text, static_cast<std::size_t>(length)) : std::string();
}

HFONT ControlFont(HWND control) {
  return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
}

}  // namespace

CStaticLink::CStaticLink(const std::string& target, bool autoDelete)
    : Target(target), AutoDelete(autoDelete) {}

CStaticLink::~CStaticLink() {
  // Gives the label back its own font, so it is not left holding the underlined font deleted
  // below.
  if (Window() != nullptr && textFont_ != nullptr) {
    SendMessageW(Window(), WM_SETFONT, reinterpret_cast<WPARAM>(textFont_), FALSE);
  }
  Detach();
  if (UnderlineFont != nullptr) DeleteObject(UnderlineFont);
}

LRESULT CStaticLink::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST:
      return HTCLIENT;  // a static control is otherwise transparent to the mouse
    case kReflectedCtlColorStatic:
      return OnColorRequest(reinterpret_cast<HDC>(wParam));
    case WM_LBUTTONUP:
      OpenTarget();
      return 0;
    case WM_SETCURSOR:
      return OnSetCursor() ? TRUE : FALSE;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS;
    case WM_CHAR:
      if (wParam == ' ') OpenTarget();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      DrawFocusFrame();
      return 0;
    default:
      return CallDefault(message, wParam, lParam);
  }
}

void CStaticLink::OnFinalMessage() {
  if (AutoDelete) delete this;
}

LRESULT CStaticLink::OnColorRequest(HDC dc) {
  const LONG style = GetWindowLongW(Window(), GWL_STYLE);
  // The low byte is the static type; SS_LEFT, SS_CENTER and SS_RIGHT are 0 to 2, so only text
  // labels are coloured.
  if ((style & 0xFF) > SS_RIGHT) return 0;  // icons, frames: the dialog decides
  if (UnderlineFont == nullptr) {
    LOGFONTW description = {};
    HFONT font = ControlFont(Window());
    if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // If GetObjectW fails, UnderlineFont stays null and the attempt is repeated on the next colour
    // request.
    if (GetObjectW(font, sizeof description, &description) != 0) {
      description.lfUnderline = TRUE;
      UnderlineFont = CreateFontIndirectW(&description);
    }
    if (UnderlineFont != nullptr) {
      // Some static controls select their own font after asking for the
      // colours (Wine does); giving the control the underlined font makes
      // the underline show on every system.
      textFont_ = font;
      SendMessageW(Window(), WM_SETFONT, reinterpret_cast<WPARAM>(UnderlineFont), FALSE);
    }
  }
  if (UnderlineFont != nullptr) SelectObject(dc, UnderlineFont);
  SetTextColor(dc, TextColor);
  SetBkMode(dc, TRANSPARENT);
  // The null brush and transparent mode let the dialog's own background show behind the text.
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

bool CStaticLink::TryOpen(const std::string& text) {
  if (text.empty()) return false;
  // The shell's answer is a code above 32 on success, not a real handle.
  HINSTANCE answer =
      ShellExecuteW(nullptr, L"open", Wide(text).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(answer) > 32;
}

int CStaticLink::OpenTarget() {
  bool opened = TryOpen(Target);
  if (!opened) {
    // For a label with control id 1010, this looks up string resource 1010.
    const std::string resourceText = LoadStringResource(static_cast<UINT>(GetDlgCtrlID(Window())));
    if (!resourceText.empty()) {
      Target = resourceText;
      opened = TryOpen(Target);
    }
  }
  if (!opened) {
    // Target is overwritten at each fallback, so later clicks start from the last candidate tried.
    Target = Utf8(WindowText(Window()));
    opened = TryOpen(Target);
  }
  if (!opened) {
    MessageBeep(0);
    return 0;
  }
  // Repainting with erase makes the visited colour show at once.
  TextColor = kVisitedColor;
  InvalidateRect(Window(), nullptr, TRUE);
  return 1;
}

bool CStaticLink::OnSetCursor() {
  // Loaded once and shared by every label; on failure WM_SETCURSOR returns FALSE and the default
  // cursor is used.
  if (handCursor == nullptr) handCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
  if (handCursor == nullptr) return false;
  SetCursor(handCursor);
  return true;
}

void CStaticLink::DrawFocusFrame() {
  HWND label = Window();
  HWND parent = GetParent(label);
  RECT frame = {};
  // Only left-aligned labels measure their text; other alignments frame the whole window.
  if ((GetWindowLongW(label, GWL_STYLE) & 0x0F) != SS_LEFT) {
    GetWindowRect(label, &frame);
  } else {
    const std::wstring text = WindowText(label);
    HDC labelDc = GetDC(label);
    HGDIOBJ previous = SelectObject(labelDc, textFont_ != nullptr ? textFont_ : ControlFont(label));
    SetRectEmpty(&frame);
    // DT_CALCRECT fills the rectangle in label client coordinates without drawing; it is then
    // mapped to the screen, inflated, and mapped to the parent.
    DrawTextW(labelDc, text.c_str(), static_cast<int>(text.size()), &frame, DT_CALCRECT);
    SelectObject(labelDc, previous);
    ReleaseDC(label, labelDc);
    MapWindowPoints(label, nullptr, reinterpret_cast<POINT*>(&frame), 2);
  }
  InflateRect(&frame, 1, 1);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&frame), 2);
  HDC parentDc = GetDC(parent);
  // DrawFocusRect inverts pixels, so the same call on WM_KILLFOCUS erases the frame drawn on
  // WM_SETFOCUS.
  DrawFocusRect(parentDc, &frame);
  ReleaseDC(parent, parentDc);
}
