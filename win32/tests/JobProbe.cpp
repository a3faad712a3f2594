// Test helper for the installer wait:
//   JobProbe parent MS FILE   starts "JobProbe child MS FILE" and exits at once
//   JobProbe child MS FILE    waits MS milliseconds, then writes FILE
//   JobProbe exit N           exits with code N
//   JobProbe parent-hold NAME starts "JobProbe hold NAME" and exits at once
//   JobProbe hold NAME        takes the mutex NAME-alive, sets the event
//                             NAME-ready and waits for the event
//                             NAME-release, so the test decides when it
//                             ends; a process ended meanwhile leaves the
//                             mutex abandoned
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "UniqueHandle.h"

namespace {

// Starts this program again with the arguments; the handles are not kept.
int StartSelf(const std::string& arguments) {
  char self[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string commandLine = std::string("\"") + self + "\" " + arguments;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return 103;
  }
  UniqueKernelHandle process(info.hProcess), thread(info.hThread);
  return 0;
}

int Hold(const std::string& name) {
  UniqueKernelHandle alive(OpenMutexA(SYNCHRONIZE, FALSE, (name + "-alive").c_str()));
  UniqueKernelHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, (name + "-ready").c_str()));
  UniqueKernelHandle release(OpenEventA(SYNCHRONIZE, FALSE, (name + "-release").c_str()));
  if (!alive || !ready || !release) return 104;
  if (WaitForSingleObject(alive.Get(), INFINITE) != WAIT_OBJECT_0) return 105;
  SetEvent(ready.Get());
  WaitForSingleObject(release.Get(), INFINITE);
  ReleaseMutex(alive.Get());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "exit") return std::atoi(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "parent-hold") {
    return StartSelf(std::string("hold \"") + argv[2] + "\"");
  }
  if (argc == 3 && std::string(argv[1]) == "hold") return Hold(argv[2]);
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
  return StartSelf(std::string("child ") + argv[2] + " \"" + argv[3] + "\"");
}
