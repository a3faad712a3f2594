#include "GuiDriver.h"

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(20);
  }
}

std::string WindowText(HWND window) {
  char text[1024] = {};
  // WM_GETTEXT is marshalled across processes, GetWindowText is not.
  SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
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
  if (query->processId != 0 && owner != query->processId) return TRUE;
  if (!IsWindowVisible(window)) return TRUE;
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  if (lstrcmpA(className, query->className) != 0) return TRUE;
  if (WindowText(window) != *query->caption) return TRUE;
  query->found = window;
  return FALSE;
}

BOOL CALLBACK CollectOfClass(HWND window, LPARAM data) {
  auto* query = reinterpret_cast<std::pair<const char*, std::vector<HWND>*>*>(data);
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  if (lstrcmpiA(className, query->first) == 0) query->second->push_back(window);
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

void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void PressKey(HWND window, UINT virtualKey) {
  const UINT scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
  PostMessageA(window, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
  PostMessageA(window, WM_KEYUP, virtualKey, 1 | (scan << 16) | (3u << 30));
}
