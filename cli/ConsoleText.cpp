#include "ConsoleText.h"

#include <cstdio>

void PrintError(const std::string& text) {
  std::fprintf(stderr, "QuillanCli: 错误: %s\n", text.c_str());
  std::fflush(stderr);
}

void PrintNote(const std::string& text) {
  std::fprintf(stderr, "QuillanCli: %s\n", text.c_str());
  std::fflush(stderr);
}
