// Driving windows the way a user does, for the GUI tests: find windows,
// read their texts (UTF-8) and states, click, type, and wait with a
// timeout.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Polls condition every 20 ms until it holds or timeoutMs have passed.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

std::string WindowText(HWND window);
bool IsEnabled(HWND window);

// The first visible top-level window of process (0: any process) with the
// given class ("#32770" for dialogs and message boxes) and caption.
HWND FindTopWindow(DWORD processId, const char* className, const std::string& caption);
// Waits for it; nullptr on timeout.
HWND WaitForTopWindow(DWORD processId, const char* className, const std::string& caption,
                      DWORD timeoutMs = 10000);

// Every descendant window of parent with the given class.
std::vector<HWND> ChildrenOfClass(HWND parent, const char* className);

// The text of a message box: its static control that is not the icon.
std::string MessageBoxText(HWND box);

// A click on a button: posted, so a handler that opens a modal window does
// not block the test.
void Click(HWND button);
// A key pressed and released while window has the keyboard focus.
void PressKey(HWND window, UINT virtualKey);
