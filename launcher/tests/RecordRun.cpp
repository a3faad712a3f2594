// Stand-in for a packaged program in the launcher tests. It writes, into
// ran.txt beside itself, its own path, its working folder and its command
// line, one per line, then sets the event named by QUILLAN_RECORD_EVENT so
// the waiting test knows the record is complete.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  char modulePath[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, modulePath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  char workingFolder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, workingFolder);

  std::string recordPath = modulePath;
  recordPath.erase(recordPath.rfind('\\') + 1);
  recordPath += "ran.txt";
  std::FILE* record = std::fopen(recordPath.c_str(), "wb");
  if (record == nullptr) return 1;
  std::fprintf(record, "%s\n%s\n%s\n", modulePath, workingFolder, GetCommandLineA());
  std::fclose(record);

  char eventName[256] = {};
  if (GetEnvironmentVariableA("QUILLAN_RECORD_EVENT", eventName, sizeof eventName) > 0) {
    HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName);
    if (done != nullptr) {
      SetEvent(done);
      CloseHandle(done);
    }
  }
  return 0;
}
