// Start-up of a dialog program: WinMain finds the one application object
// (a global of the program, constructed before WinMain) and runs its
// InitInstance, which shows the program's dialogs and returns when done.
#pragma once

#include <windows.h>

class DialogApplication {
 public:
  DialogApplication();
  virtual ~DialogApplication();
  DialogApplication(const DialogApplication&) = delete;
  DialogApplication& operator=(const DialogApplication&) = delete;

  // Runs the program. TRUE would ask for a message loop afterwards; the
  // dialog programs here return FALSE and end.
  virtual BOOL InitInstance() = 0;

  static DialogApplication* Current() { return current_; }
  HINSTANCE Instance() const { return GetModuleHandleW(nullptr); }

 private:
  static DialogApplication* current_;
};

// The program's entry: runs Current()->InitInstance(). Exit code 0, or 1
// when the program defines no application object.
int RunDialogApplication();
