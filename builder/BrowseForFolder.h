// The install-directory picker: the shell's folder browser limited to the
// computer's drives, with our caption, no shortcuts and a larger layout.
#pragma once

#include <windows.h>

#include <string>

// What the browser's callback needs besides the window.
struct BrowseParams {
  const wchar_t* Caption;      // window text of the browser
  const wchar_t* StartFolder;  // the folder selected at start; null or empty: none
  UINT Flags;                  // the browse flags of the request
};

// Shows the browser owned by owner. Returns 1 with the chosen folder in
// result (UTF-8, any characters and any length; a drive root keeps its
// backslash: D:\), 0 when cancelled, when the item has no file-system
// path, or when result is null. result is emptied whenever it is given.
int BrowseForFolder(HWND owner, std::string* result);

// The shell's callback: removes context help, sets caption and start
// folder, lays the window out, and disables OK for shortcuts and for paths
// that do not exist.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM data, LPARAM params);

// Enlarges the browser and lets the tree fill it, with the edit box above
// and OK and Cancel at the bottom right.
void LayoutBrowseDialog(HWND window, const BrowseParams* params);
