#include "BrowseForFolder.h"

#include <io.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "MbcsText.h"

namespace {

constexpr std::size_t kPathBufferSize = 520;
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NONEWFOLDERBUTTON;  // 0x211
const char kCaption[] = "请选择游戏安装路径";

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
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool SelectionMayBeChosen(LPCITEMIDLIST item) {
  char path[kPathBufferSize] = {};
  if (!SHGetPathFromIDListA(item, path) || _access(path, 0) != 0) return false;
  SHFILEINFOA info = {};
  info.dwAttributes = SFGAO_LINK;
  if (!SHGetFileInfoA(reinterpret_cast<LPCSTR>(item), 0, &info, sizeof info,
                      SHGFI_PIDL | SHGFI_ATTRIBUTES)) {
    return true;  // no attributes to go by: the browser's own rule stands
  }
  return (info.dwAttributes & SFGAO_LINK) == 0;
}

}  // namespace

int BrowseForFolder(HWND owner, char* result) {
  if (result == nullptr) return 0;
  std::memset(result, 0, kBrowseResultSize);

  LPITEMIDLIST root = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(owner, CSIDL_DRIVES, &root))) root = nullptr;

  char startFolder[kPathBufferSize] = {};
  if (root == nullptr) GetCurrentDirectoryA(kPathBufferSize - 2, startFolder);

  BrowseParams params = {kCaption, startFolder, kBrowseFlags};
  BROWSEINFOA request = {};
  request.hwndOwner = owner;
  request.pidlRoot = root;
  request.pszDisplayName = nullptr;
  request.lpszTitle = nullptr;
  request.ulFlags = kBrowseFlags;
  request.lpfn = &BrowseCallback;
  request.lParam = reinterpret_cast<LPARAM>(&params);

  int answer = 0;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&request);
  if (chosen != nullptr) {
    char path[kPathBufferSize] = {};
    if (SHGetPathFromIDListA(chosen, path)) {
      // Never cut a double-byte character in half.
      const std::string text(path);
      const std::size_t length = mbcs::WholeCharPrefixLength(text, kBrowseResultSize - 1);
      std::memcpy(result, text.data(), length);
      answer = 1;
    }
  }
  FreeItems(chosen, root);
  return answer;
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM data, LPARAM params) {
  const auto* browse = reinterpret_cast<const BrowseParams*>(params);
  if (message == BFFM_INITIALIZED) {
    SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) & ~DS_CONTEXTHELP);
    SetWindowLongA(window, GWL_EXSTYLE, GetWindowLongA(window, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
    if (browse != nullptr) {
      if (browse->StartFolder != nullptr && browse->StartFolder[0] != '\0') {
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(browse->StartFolder));
      }
      if (browse->Caption != nullptr && browse->Caption[0] != '\0') {
        SetWindowTextA(window, browse->Caption);
      }
    }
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
  HWND tree = FindWindowExA(window, nullptr, "SysTreeView32", nullptr);
  if (tree == nullptr) tree = FindWindowExA(window, nullptr, "SHBrowseForFolder ShellNameSpace Control", nullptr);
  if (tree == nullptr) return;
  const UINT flags = params != nullptr ? params->Flags : 0;

  HWND edit = FindWindowExA(window, nullptr, "Edit", nullptr);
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
  const int grow = 30 + (edit != nullptr ? editHeight + 5 : 0);
  MoveWindow(window, frame.left, frame.top, frame.right - frame.left + 40,
             frame.bottom - frame.top + grow, TRUE);
  RECT client = {};
  GetClientRect(window, &client);
  const int width = client.right;
  const int height = client.bottom;
  const int margin = (flags & BIF_NEWDIALOGSTYLE) ? GetSystemMetrics(SM_CXVSCROLL) : 10;

  HWND cancel = GetDlgItem(window, IDCANCEL);
  HWND ok = GetDlgItem(window, IDOK);
  const RECT cancelRect = ChildRect(window, cancel);
  const int buttonWidth = cancelRect.right - cancelRect.left;
  const int buttonHeight = cancelRect.bottom - cancelRect.top;
  const int buttonTop = height - 10 - buttonHeight;
  const int cancelLeft = width - margin - buttonWidth;
  MoveWindow(cancel, cancelLeft, buttonTop, buttonWidth, buttonHeight, FALSE);
  MoveWindow(ok, cancelLeft - 10 - buttonWidth, buttonTop, buttonWidth, buttonHeight, FALSE);

  if (edit != nullptr) MoveWindow(edit, margin, 10, width - 2 * margin, editHeight, FALSE);
  const int treeTop = edit != nullptr ? editHeight + 15 : 10;
  MoveWindow(tree, margin, treeTop, width - 2 * margin, buttonTop - 10 - treeTop, FALSE);
}
