// Test helper for the installer wait:
//   JobProbe parent MS FILE   starts "JobProbe child MS FILE" and exits at once
//   JobProbe child MS FILE    waits MS milliseconds, then writes FILE
//   JobProbe exit N           exits with code N
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "exit") return std::atoi(argv[2]);
  if (argc != 4) return 100;
  const std::string mode = argv[1];
  if (mode == "child") {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr) return 101;
    std::fputs("child was here", file);
    return std::fclose(file) == 0 ? 0 : 102;
  }
  if (mode != "parent") return 100;
  char self[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string commandLine =
      std::string("\"") + self + "\" child " + argv[2] + " \"" + argv[3] + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return 103;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}
