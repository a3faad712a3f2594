// A modal dialog on plain Win32: one static dialog procedure finds the
// object through DWLP_USER and hands each message to a virtual handler.
// The dialog is a Unicode window (DialogBoxParamW): its controls hold any
// text, whatever the system code page.
#pragma once

#include <windows.h>

// Sent by a dialog to the static control that asked for its colours
// (WM_CTLCOLORSTATIC), so the control can choose them itself. Same
// parameters; the control answers with a brush, or 0 to leave the
// colours to the dialog.
constexpr UINT kReflectedCtlColorStatic = WM_APP + 0x3F00;

class ModalDialog {
 public:
  explicit ModalDialog(int resourceId);
  virtual ~ModalDialog();
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // Creates the dialog from the running module's resources and runs it
  // until EndDialog. Returns the code given to EndDialog, -1 on failure.
  INT_PTR RunModal(HWND owner);

  HWND Window() const { return window_; }
  HWND Item(int id) const { return GetDlgItem(window_, id); }
  void EndDialog(INT_PTR result);

 protected:
  // Hooks controls to their objects; runs before OnInitDialog.
  virtual void BindControls() {}
  // TRUE lets the system give the focus to the first control.
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }        // Enter, the OK button
  virtual void OnCancel() { EndDialog(IDCANCEL); } // Esc, the close box, Cancel
  // A WM_COMMAND other than IDOK and IDCANCEL. True when handled.
  virtual bool OnCommand(int id, int notifyCode, HWND control);
  // Any other message. Return true when handled, with the message's answer
  // in result; false lets the system's dialog handling run.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  int resourceId_;
  HWND window_ = nullptr;
};
