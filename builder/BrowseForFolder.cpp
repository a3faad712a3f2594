/*
 * Shows the shell's folder browser rooted at the computer's drives and returns the chosen folder's
 * file-system path as UTF-8. BrowseForFolder fills a BrowseParams and hands its address to the
 * shell as lParam. BrowseCallback reads it back on BFFM_INITIALIZED to strip context help, select
 * the start folder, set the caption and call LayoutBrowseDialog. On each selection change the
 * callback disables OK for items with no existing path or with the shortcut attribute. The params
 * live on BrowseForFolder's stack, so they are valid only while SHBrowseForFolderW runs.
 */
#include "BrowseForFolder.h"

#include <shlobj.h>

#include <cwchar>
#include <string>

#include "WideText.h"

namespace {

constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NONEWFOLDERBUTTON;  // 0x211
const wchar_t kCaption[] = L"请选择游戏安装路径";

// Frees shell item lists through the shell's allocator.
void FreeItems(LPITEMIDLIST chosen, LPITEMIDLIST root) {
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return;
  if (chosen != nullptr) allocator->Free(chosen);
  if (root != nullptr) allocator->Free(root);
  allocator->Release();
}

// Rectangle of a child in its parent's client coordinates.
RECT ChildRect(HWND parent, HWND child) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  // A count of 2 converts the rectangle's two corner points from screen to parent client
  // coordinates.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The file-system path of an item, as long as it is; empty when it has
// none.
std::wstring PathOfItem(LPCITEMIDLIST item) {
  // 32768 characters hold the longest extended-length path; the string is then cut at its
  // terminator.
  std::wstring path(32768, L'\0');
  if (!SHGetPathFromIDListEx(item, &path[0], static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) {
    return std::wstring();
  }
  path.resize(wcslen(path.c_str()));
  return path;
}

bool SelectionMayBeChosen(LPCITEMIDLIST item) {
  const std::wstring path = PathOfItem(item);
  // A path whose attributes cannot be read counts as not existing.
  if (path.empty() || GetFileAttributesW(WidePath(Utf8(path)).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  SHFILEINFOW info = {};
  info.dwAttributes = SFGAO_LINK;
  if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(item), 0, &info, sizeof info,
                      SHGFI_PIDL | SHGFI_ATTRIBUTES)) {
    return true;  // no attributes to go by: the browser's own rule stands
  }
  // A shortcut is refused even when its path exists.
  return (info.dwAttributes & SFGAO_LINK) == 0;
}

// The process's current folder, the browser's start when it cannot show
// the computer's drives.
std::wstring CurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, &folder[0]);
  // Success gives a length below size and drops the terminator (size 11, length 10 keeps ten
  // characters); a larger length means the folder changed between the calls and gives an empty
  // result.
  folder.resize(length < size ? length : 0);
  return folder;
}

}  // namespace

int BrowseForFolder(HWND owner, std::string* result) {
  // With nowhere to put the answer, the browser is not shown.
  if (result == nullptr) return 0;
  result->clear();

  LPITEMIDLIST root = nullptr;
  // Without the drives' item the browser is unrooted and starts at the current folder; with it, no
  // start folder is selected.
  if (FAILED(SHGetSpecialFolderLocation(owner, CSIDL_DRIVES, &root))) root = nullptr;
  const std::wstring startFolder = root == nullptr ? CurrentFolder() : std::wstring();

  // params must outlive SHBrowseForFolderW, which passes its address to BrowseCallback.
  BrowseParams params = {kCaption, startFolder.c_str(), kBrowseFlags};
  BROWSEINFOW request = {};
  request.hwndOwner = owner;
  request.pidlRoot = root;
  request.pszDisplayName = nullptr;
  // No text above the tree; the window caption is set by the callback instead.
  request.lpszTitle = nullptr;
  request.ulFlags = kBrowseFlags;
  request.lpfn = &BrowseCallback;
  request.lParam = reinterpret_cast<LPARAM>(&params);

  int answer = 0;
  LPITEMIDLIST chosen = SHBrowseForFolderW(&request);
  if (chosen != nullptr) {
    const std::wstring path = PathOfItem(chosen);
    // An item with no file-system path is treated like a cancel.
    if (!path.empty()) {
      *result = Utf8(path);
      answer = 1;
    }
  }
  // Both item lists are freed however the browser ended.
  FreeItems(chosen, root);
  return answer;
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM data, LPARAM params) {
  const auto* browse = reinterpret_cast<const BrowseParams*>(params);
  if (message == BFFM_INITIALIZED) {
    // Clearing both styles removes the title bar's help button.
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & ~DS_CONTEXTHELP);
    SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
    if (browse != nullptr) {
      if (browse->StartFolder != nullptr && browse->StartFolder[0] != L'\0') {
        // TRUE means lParam is a path string, not an item list.
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(browse->StartFolder));
      }
      if (browse->Caption != nullptr && browse->Caption[0] != L'\0') {
        SetWindowTextW(window, browse->Caption);
      }
    }
    // Runs even without params, and then with flags 0, which hides the edit box.
    LayoutBrowseDialog(window, browse);
  } else if (message == BFFM_SELCHANGED) {
    // The browser enables OK by its own rules; we can only narrow them.
    if (!SelectionMayBeChosen(reinterpret_cast<LPCITEMIDLIST>(data))) {
      EnableWindow(GetDlgItem(window, IDOK), FALSE);
    }
  }
  return 0;
}

void LayoutBrowseDialog(HWND window, const BrowseParams* params) {
  HWND tree = FindWindowExW(window, nullptr, L"SysTreeView32", nullptr);
  // Without either tree control the layout is left as the shell made it.
  if (tree == nullptr) tree = FindWindowExW(window, nullptr, L"SHBrowseForFolder ShellNameSpace Control", nullptr);
  if (tree == nullptr) return;
  const UINT flags = params != nullptr ? params->Flags : 0;

  HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
  int editHeight = 0;
  if (edit != nullptr) {
    if (flags & BIF_EDITBOX) {
      const RECT rect = ChildRect(window, edit);
      editHeight = rect.bottom - rect.top;
    } else {
      MoveWindow(edit, 20000, 20000, 10, 10, FALSE);
      ShowWindow(edit, SW_HIDE);
      edit = nullptr;
    }
  }

  RECT frame = {};
  GetWindowRect(window, &frame);
  // An edit box 20 high grows the window by 55; with no edit box it grows by 30, and by 40 in
  // width either way.
  const int grow = 30 + (edit != nullptr ? editHeight + 5 : 0);
  MoveWindow(window, frame.left, frame.top, frame.right - frame.left + 40,
             frame.bottom - frame.top + grow, TRUE);
  RECT client = {};
  GetClientRect(window, &client);
  const int width = client.right;
  const int height = client.bottom;
  // With the new dialog style the side margin is a scroll bar's width, otherwise 10 pixels.
  const int margin = (flags & BIF_NEWDIALOGSTYLE) ? GetSystemMetrics(SM_CXVSCROLL) : 10;

  HWND cancel = GetDlgItem(window, IDCANCEL);
  HWND ok = GetDlgItem(window, IDOK);
  const RECT cancelRect = ChildRect(window, cancel);
  const int buttonWidth = cancelRect.right - cancelRect.left;
  const int buttonHeight = cancelRect.bottom - cancelRect.top;
  const int buttonTop = height - 10 - buttonHeight;
  // Width 400, margin 10 and buttons 75 wide put Cancel at 315 and OK at 230, both sized like
  // Cancel.
  const int cancelLeft = width - margin - buttonWidth;
  MoveWindow(cancel, cancelLeft, buttonTop, buttonWidth, buttonHeight, FALSE);
  MoveWindow(ok, cancelLeft - 10 - buttonWidth, buttonTop, buttonWidth, buttonHeight, FALSE);

  if (edit != nullptr) MoveWindow(edit, margin, 10, width - 2 * margin, editHeight, FALSE);
  // With an edit box 20 high the tree starts at 35 and ends 10 above the buttons.
  const int treeTop = edit != nullptr ? editHeight + 15 : 10;
  MoveWindow(tree, margin, treeTop, width - 2 * margin, buttonTop - 10 - treeTop, FALSE);
}
