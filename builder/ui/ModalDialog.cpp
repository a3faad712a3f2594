/*
 * Ties a DialogBoxParamW dialog to its ModalDialog object. WM_INITDIALOG stores the object's
 * address in DWLP_USER, later messages read it back, and WM_NCDESTROY clears it. Dispatch turns OK
 * and Cancel clicks into OnOK and OnCancel, and lets a static control choose its own colours
 * first. It passes the rest to OnMessage, answering either by return value or through
 * DWLP_MSGRESULT.
 */
#include "ModalDialog.h"

namespace {

// Messages whose answer is the dialog procedure's return value itself
// rather than DWLP_MSGRESULT.
bool AnswersThroughReturnValue(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

}  // namespace

ModalDialog::ModalDialog(int resourceId) : resourceId_(resourceId) {}

ModalDialog::~ModalDialog() {
  // A window that outlives its object must not reach it any more.
  if (window_ != nullptr && IsWindow(window_)) SetWindowLongPtrW(window_, DWLP_USER, 0);
}

INT_PTR ModalDialog::RunModal(HWND owner) {
  // The object's address arrives as the WM_INITDIALOG lParam, where DialogProc picks it up.
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId_), owner,
                         &ModalDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

void ModalDialog::EndDialog(INT_PTR result) { ::EndDialog(window_, result); }

bool ModalDialog::OnCommand(int, int, HWND) { return false; }

bool ModalDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

INT_PTR CALLBACK ModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stored before Dispatch runs, so BindControls and OnInitDialog already see window_ and Item().
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<ModalDialog*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    dialog->window_ = window;
  }
  auto* dialog = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (dialog == nullptr) return FALSE;  // messages before WM_INITDIALOG
  // WM_NCDESTROY is the window's last message; clearing both links keeps the destructor and later
  // calls off the dead window.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, DWLP_USER, 0);
    dialog->window_ = nullptr;
    return FALSE;
  }
  return dialog->Dispatch(message, wParam, lParam);
}

INT_PTR ModalDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      BindControls();
      return OnInitDialog();
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      const auto control = reinterpret_cast<HWND>(lParam);
      if (id == IDOK && code == BN_CLICKED) {
        OnOK();
        return TRUE;
      }
      if (id == IDCANCEL && code == BN_CLICKED) {
        OnCancel();
        return TRUE;
      }
      return OnCommand(id, code, control) ? TRUE : FALSE;
    }
    case WM_CTLCOLORSTATIC: {
      // Let the control pick its own colours first (the link label does).
      const LRESULT brush = SendMessageW(reinterpret_cast<HWND>(lParam), kReflectedCtlColorStatic,
                                         wParam, lParam);
      // A zero answer falls through to OnMessage and, failing that, the system's default colours.
      if (brush != 0) return static_cast<INT_PTR>(brush);
      break;
    }
    default:
      break;
  }
  LRESULT result = 0;
  if (!OnMessage(message, wParam, lParam, result)) return FALSE;
  if (AnswersThroughReturnValue(message)) return static_cast<INT_PTR>(result);
  // Other handled messages return TRUE and leave their answer in DWLP_MSGRESULT, where the system
  // reads it.
  SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
  return TRUE;
}
