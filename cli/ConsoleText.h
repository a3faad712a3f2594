// QuillanCli's messages on standard error, through the program-wide
// output streams (win32/ConsoleOutput.h) every command writes to.
#pragma once

#include <string>

#include "ConsoleOutput.h"

// "QuillanCli: 错误: <text>", one line on standard error.
void PrintError(const std::string& text);
// "QuillanCli: <text>"
void PrintNote(const std::string& text);
