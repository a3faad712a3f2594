#include "FileOpenDialog.h"

#include <commdlg.h>

bool ShowFileOpenDialog(HWND owner, const FileOpenRequest& request, std::string& chosenPath) {
  // Description and pattern, each ended by a zero, and one more zero.
  std::string filter = request.FilterDescription;
  filter += '\0';
  filter += request.FilterPattern;
  filter += '\0';

  char path[MAX_PATH] = {};
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = sizeof path;
  dialog.lpstrInitialDir = request.InitialFolder.empty() ? nullptr : request.InitialFolder.c_str();
  dialog.lpstrDefExt = request.DefaultExtension.empty() ? nullptr : request.DefaultExtension.c_str();
  dialog.Flags = request.Options | OFN_EXPLORER;
  if (!GetOpenFileNameA(&dialog)) return false;
  chosenPath = path;
  return true;
}
