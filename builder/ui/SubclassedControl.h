// Takes over the messages of an existing control (for example a static
// text of a dialog): each message goes to WindowProc, which passes what it
// does not handle on to the control's own procedure.
#pragma once

#include <windows.h>

class SubclassedControl {
 public:
  SubclassedControl() = default;
  virtual ~SubclassedControl();
  SubclassedControl(const SubclassedControl&) = delete;
  SubclassedControl& operator=(const SubclassedControl&) = delete;

  // Hooks the control with the given id of a dialog. False when there is no
  // such control or it is hooked already.
  bool Attach(HWND dialog, int controlId);
  bool Attach(HWND control);
  void Detach();

  HWND Window() const { return window_; }

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The control's own handling.
  LRESULT CallDefault(UINT message, WPARAM wParam, LPARAM lParam);
  // After the control's last message (WM_NCDESTROY); the object is
  // detached by then and may delete itself.
  virtual void OnFinalMessage() {}

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  HWND window_ = nullptr;
};
