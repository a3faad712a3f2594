// The launcher's messages on its standard output and error: a console is
// given the text itself (WriteConsoleW), a pipe or a file the system code
// page's bytes, as the launcher has always written them there.
#pragma once

#include <windows.h>

#include <string>

// standardHandle: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE; text in UTF-8.
void WriteConsoleText(DWORD standardHandle, const std::string& text);
