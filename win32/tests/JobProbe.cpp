// Test helper for the process runner:
//   JobProbe parent MS FILE   starts "JobProbe child MS FILE" and exits at once
//   JobProbe child MS FILE    waits MS milliseconds, then writes FILE
//   JobProbe exit N           exits with code N
//   JobProbe parent-hold NAME starts "JobProbe hold NAME" and exits at once
//   JobProbe hold NAME        takes the mutex NAME-alive, sets the event
//                             NAME-ready and waits for the event
//                             NAME-release, so the test decides when it
//                             ends; a process ended meanwhile leaves the
//                             mutex abandoned
//   JobProbe report FILE WORD...
//                             writes to FILE its own path (GetModulePath)
//                             and each word, a line each, in UTF-8
// Words are read from the UTF-16 command line, so any text reaches it.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "ProcessRunner.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

std::vector<std::string> Arguments() {
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  std::vector<std::string> words;
  for (int i = 0; argv && i < count; ++i) words.push_back(Utf8(argv.get()[i]));
  return words;
}

// Starts this program again with the words; the handles are not kept.
int StartSelf(std::vector<std::string> words) {
  words.insert(words.begin(), GetModulePath());
  std::wstring commandLine = Wide(QuoteCommandLine(words));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return 103;
  }
  UniqueKernelHandle process(info.hProcess), thread(info.hThread);
  return 0;
}

UniqueKernelHandle OpenNamed(bool mutex, DWORD access, const std::string& name) {
  const std::wstring wide = Wide(name);
  return UniqueKernelHandle(mutex ? OpenMutexW(access, FALSE, wide.c_str())
                                  : OpenEventW(access, FALSE, wide.c_str()));
}

int Hold(const std::string& name) {
  UniqueKernelHandle alive = OpenNamed(true, SYNCHRONIZE, name + "-alive");
  UniqueKernelHandle ready = OpenNamed(false, EVENT_MODIFY_STATE, name + "-ready");
  UniqueKernelHandle release = OpenNamed(false, SYNCHRONIZE, name + "-release");
  if (!alive || !ready || !release) return 104;
  if (WaitForSingleObject(alive.Get(), INFINITE) != WAIT_OBJECT_0) return 105;
  SetEvent(ready.Get());
  WaitForSingleObject(release.Get(), INFINITE);
  ReleaseMutex(alive.Get());
  return 0;
}

bool WriteText(const std::string& path, const std::string& text) {
  UniqueFile file(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

}  // namespace

int main() {
  const std::vector<std::string> args = Arguments();
  if (args.size() < 3) return 100;
  const std::string& mode = args[1];
  if (mode == "exit" && args.size() == 3) return std::atoi(args[2].c_str());
  if (mode == "parent-hold" && args.size() == 3) return StartSelf({"hold", args[2]});
  if (mode == "hold" && args.size() == 3) return Hold(args[2]);
  if (mode == "report") {
    std::string text = GetModulePath() + "\n";
    for (std::size_t i = 3; i < args.size(); ++i) text += args[i] + "\n";
    return WriteText(args[2], text) ? 0 : 102;
  }
  if (args.size() != 4) return 100;
  if (mode == "child") {
    Sleep(static_cast<DWORD>(std::atoi(args[2].c_str())));
    return WriteText(args[3], "child was here") ? 0 : 102;
  }
  if (mode != "parent") return 100;
  return StartSelf({"child", args[2], args[3]});
}
