/*
 * Writes program-prefixed error and note lines to standard error.
 */
#include "ConsoleText.h"

void PrintError(const std::string& text) { StandardError().Write("QuillanCli: 错误: " + text + "\n"); }

void PrintNote(const std::string& text) { StandardError().Write("QuillanCli: " + text + "\n"); }
