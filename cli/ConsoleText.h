// Messages of QuillanCli on standard error: one line each, GBK.
#pragma once

#include <string>

// "QuillanCli: 错误: <text>"
void PrintError(const std::string& text);
// "QuillanCli: <text>"
void PrintNote(const std::string& text);
