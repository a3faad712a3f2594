// The system's file-open dialog for one kind of file. Texts and paths are
// UTF-8; the chosen path may hold any character and be longer than
// MAX_PATH.
#pragma once

#include <windows.h>

#include <string>

struct FileOpenRequest {
  std::string FilterDescription;  // "执行程序 (*.exe)"
  std::string FilterPattern;      // "*.exe"
  std::string DefaultExtension;   // added to a typed name without one: "exe"
  std::string InitialFolder;      // empty: the system's choice
  DWORD Options = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
};

// True when the operator chose a file with OK; its full path is then in
// chosenPath. Otherwise chosenPath is left as it was.
bool ShowFileOpenDialog(HWND owner, const FileOpenRequest& request, std::string& chosenPath);
