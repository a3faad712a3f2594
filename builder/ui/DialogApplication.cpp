/*
 * Keeps the application object in a static pointer set by its constructor; RunDialogApplication
 * runs its InitInstance, adding a message loop only when that returns TRUE.
 */
#include "DialogApplication.h"

DialogApplication* DialogApplication::current_ = nullptr;

DialogApplication::DialogApplication() { current_ = this; }

DialogApplication::~DialogApplication() {
  if (current_ == this) current_ = nullptr;
}

int RunDialogApplication() {
  DialogApplication* application = DialogApplication::Current();
  if (application == nullptr) return 1;
  if (application->InitInstance()) {
    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on failure; either ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return 0;
}
