/*
 * Hooks one control through SetWindowSubclass, passing the object's address as reference data so
 * the static SubclassProc forwards every message to the virtual WindowProc. Detach removes the
 * hook and clears window_.
 */
#include "SubclassedControl.h"

#include <commctrl.h>

namespace {
// One subclass per control and object: the object's address tells them
// apart, the id only has to be the same for set and remove.
constexpr UINT_PTR kSubclassId = 0x51;
}  // namespace

SubclassedControl::~SubclassedControl() { Detach(); }

bool SubclassedControl::Attach(HWND dialog, int controlId) {
  return Attach(GetDlgItem(dialog, controlId));
}

bool SubclassedControl::Attach(HWND control) {
  // A missing dialog item gives a null control; an object already attached is refused, so one
  // object hooks at most one control.
  if (control == nullptr || window_ != nullptr) return false;
  if (!SetWindowSubclass(control, &SubclassedControl::SubclassProc, kSubclassId,
                         reinterpret_cast<DWORD_PTR>(this))) {
    return false;
  }
  window_ = control;
  return true;
}

void SubclassedControl::Detach() {
  if (window_ == nullptr) return;
  RemoveWindowSubclass(window_, &SubclassedControl::SubclassProc, kSubclassId);
  window_ = nullptr;
}

LRESULT SubclassedControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallDefault(message, wParam, lParam);
}

LRESULT SubclassedControl::CallDefault(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefSubclassProc(window_, message, wParam, lParam);
}

LRESULT CALLBACK SubclassedControl::SubclassProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  auto* control = reinterpret_cast<SubclassedControl*>(self);
  if (message == WM_NCDESTROY) {
    // The control's own WM_NCDESTROY handling runs first; only then is the hook removed and
    // OnFinalMessage called, so the object may delete itself untouched afterwards.
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    control->Detach();
    control->OnFinalMessage();
    return result;
  }
  return control->WindowProc(message, wParam, lParam);
}
