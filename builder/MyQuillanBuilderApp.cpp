// QuillanBuilder's start-up: one application object that runs the main
// dialog and ends with it.
#include <windows.h>

#include <commctrl.h>

#include "DailyLog.h"
#include "MyQuillanBuilderDlg.h"
#include "ui/DialogApplication.h"

class CMyQuillanBuilderApp : public DialogApplication {
 public:
  BOOL InitInstance() override {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The builder writes no log lines.
    DailyLog::Instance().LevelMask &= ~DailyLog::kAllLevels;
    CMyQuillanBuilderDlg dialog;
    dialog.RunModal(nullptr);
    return FALSE;
  }
};

CMyQuillanBuilderApp theApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunDialogApplication(); }
