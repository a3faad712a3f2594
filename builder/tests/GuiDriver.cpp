/*
 * Finds top-level and child windows by class and caption, reads texts as UTF-8, posts clicks and
 * keys, and polls conditions with a timeout. FindTopWindow and ChildrenOfClass pass a query struct
 * to an enumeration callback through its LPARAM, and WaitForTopWindow repeats FindTopWindow inside
 * WaitUntil.
 */
#include "GuiDriver.h"

#include "WideText.h"

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Checked before the timeout, so a condition that already holds passes even with a zero
    // timeout.
    if (condition()) return true;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(20);
  }
}

std::string WindowText(HWND window) {
  wchar_t text[1024] = {};
  // WM_GETTEXT is marshalled across processes, GetWindowText is not.
  SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return Utf8(text);
}

bool IsEnabled(HWND window) { return window != nullptr && IsWindowEnabled(window) != FALSE; }

namespace {
struct TopWindowQuery {
  DWORD processId;
  const char* className;
  const std::string* caption;
  HWND found;
};

BOOL CALLBACK MatchTopWindow(HWND window, LPARAM data) {
  auto* query = reinterpret_cast<TopWindowQuery*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // A processId of 0 lets windows of any process match.
  if (query->processId != 0 && owner != query->processId) return TRUE;
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  // Class and caption must match exactly, case included.
  if (Utf8(className) != query->className) return TRUE;
  if (WindowText(window) != *query->caption) return TRUE;
  query->found = window;
  // FALSE stops the enumeration at the first match.
  return FALSE;
}

BOOL CALLBACK CollectOfClass(HWND window, LPARAM data) {
  auto* query = reinterpret_cast<std::pair<const char*, std::vector<HWND>*>*>(data);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  // The class match here ignores case, unlike MatchTopWindow.
  if (lstrcmpiW(className, Wide(query->first).c_str()) == 0) query->second->push_back(window);
  return TRUE;
}
}  // namespace

HWND FindTopWindow(DWORD processId, const char* className, const std::string& caption) {
  TopWindowQuery query = {processId, className, &caption, nullptr};
  EnumWindows(&MatchTopWindow, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

HWND WaitForTopWindow(DWORD processId, const char* className, const std::string& caption,
                      DWORD timeoutMs) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindTopWindow(processId, className, caption)) != nullptr; },
            timeoutMs);
  return found;
}

std::vector<HWND> ChildrenOfClass(HWND parent, const char* className) {
  std::vector<HWND> found;
  std::pair<const char*, std::vector<HWND>*> query(className, &found);
  EnumChildWindows(parent, &CollectOfClass, reinterpret_cast<LPARAM>(&query));
  return found;
}

std::string MessageBoxText(HWND box) {
  // The message is the static with id 0xFFFF; the icon is a static too
  // but has no text.
  for (HWND label : ChildrenOfClass(box, "Static")) {
    const std::string text = WindowText(label);
    if (!text.empty()) return text;
  }
  return std::string();
}

void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void PressKey(HWND window, UINT virtualKey) {
  const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
  // Repeat count 1 and the scan code in bits 16 to 23. The key-up also sets bits 30 and 31, the
  // previous-state and transition flags.
  PostMessageW(window, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
  PostMessageW(window, WM_KEYUP, virtualKey, 1 | (scan << 16) | (3u << 30));
}
