#include "FileOpenDialog.h"

#include <commdlg.h>

#include "WideText.h"

namespace {

// Room for the longest path the system names, not just MAX_PATH.
constexpr std::size_t kPathRoom = 32768;

}  // namespace

bool ShowFileOpenDialog(HWND owner, const FileOpenRequest& request, std::string& chosenPath) {
  // Description and pattern, each ended by a zero, and one more zero.
  std::wstring filter = Wide(request.FilterDescription);
  filter += L'\0';
  filter += Wide(request.FilterPattern);
  filter += L'\0';
  const std::wstring initialFolder = Wide(request.InitialFolder);
  const std::wstring defaultExtension = Wide(request.DefaultExtension);

  std::wstring path(kPathRoom, L'\0');
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = &path[0];
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
  dialog.Flags = request.Options | OFN_EXPLORER;
  if (!GetOpenFileNameW(&dialog)) return false;
  chosenPath = Utf8(path.c_str());
  return true;
}
