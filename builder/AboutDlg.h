// The About box, opened from the main dialog's system menu.
#pragma once

#include "resource.h"
#include "ui/ModalDialog.h"

class CAboutDlg : public ModalDialog {
 public:
  CAboutDlg() : ModalDialog(IDD_ABOUTBOX) {}
};
