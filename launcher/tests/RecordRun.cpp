// Stand-in for a packaged program in the launcher tests. It writes, into a
// record file beside itself (ran.txt), its own path, its working folder and
// its command line, one per line, then sets the event named by
// QUILLAN_RECORD_EVENT so the waiting test knows the record is complete.
//
// The tracked-launch tests ask for more through the environment:
//   QUILLAN_RECORD_FILE      the record file's name instead of ran.txt
//   QUILLAN_RECORD_READ      "key|name": a fourth line, read=<the REG_SZ text
//                            of HKEY_CURRENT_USER\key\name, or <missing>>
//   QUILLAN_RECORD_SET       "key|name|text": sets that REG_SZ value
//   QUILLAN_RECORD_HOLD      an event name: waits for it (at most a minute)
//                            after the record, then writes <record>.done
//   QUILLAN_RECORD_CHILD_MS  starts a copy of itself that waits that long,
//                            then records into child-<record>, and exits
//                            without waiting for it
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Environment(const char* name) {
  char value[1024] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
    parts.push_back(text.substr(start, bar - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string ReadSetting(const std::string& request) {
  const std::vector<std::string> parts = Split(request);
  if (parts.size() != 2) return "<bad request>";
  char data[1024] = {};
  DWORD size = sizeof data - 1;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, parts[0].c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return "<missing>";
  }
  const LONG read = RegQueryValueExA(key, parts[1].c_str(), nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS ? std::string(data) : "<missing>";
}

void WriteSetting(const std::string& request) {
  const std::vector<std::string> parts = Split(request);
  if (parts.size() != 3) return;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, parts[0].c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, parts[1].c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(parts[2].c_str()),
                 static_cast<DWORD>(parts[2].size() + 1));
  RegCloseKey(key);
}

// Written beside and moved into place, so a test that sees the file sees
// all of it.
bool WriteText(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return false;
  std::fputs(text.c_str(), file);
  return std::fclose(file) == 0 &&
         MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

void StartDelayedCopy(const std::string& modulePath, const std::string& recordName,
                      const std::string& delay) {
  SetEnvironmentVariableA("QUILLAN_RECORD_CHILD_MS", nullptr);
  SetEnvironmentVariableA("QUILLAN_RECORD_HOLD", nullptr);
  SetEnvironmentVariableA("QUILLAN_RECORD_SET", nullptr);
  SetEnvironmentVariableA("QUILLAN_RECORD_DELAY_MS", delay.c_str());
  SetEnvironmentVariableA("QUILLAN_RECORD_FILE", ("child-" + recordName).c_str());
  std::string commandLine = "\"" + modulePath + "\" child";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

int main() {
  char modulePath[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, modulePath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  char workingFolder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, workingFolder);

  const std::string delay = Environment("QUILLAN_RECORD_DELAY_MS");
  if (!delay.empty()) Sleep(static_cast<DWORD>(std::atoi(delay.c_str())));
  std::string record = std::string(modulePath) + "\n" + workingFolder + "\n" + GetCommandLineA() + "\n";
  const std::string readRequest = Environment("QUILLAN_RECORD_READ");
  if (!readRequest.empty()) record += "read=" + ReadSetting(readRequest) + "\n";
  const std::string setRequest = Environment("QUILLAN_RECORD_SET");
  if (!setRequest.empty()) WriteSetting(setRequest);

  std::string recordName = Environment("QUILLAN_RECORD_FILE");
  if (recordName.empty()) recordName = "ran.txt";
  std::string recordPath = modulePath;
  recordPath.erase(recordPath.rfind('\\') + 1);
  recordPath += recordName;
  if (!WriteText(recordPath, record)) return 1;

  const std::string hold = Environment("QUILLAN_RECORD_HOLD");
  const std::string childDelay = Environment("QUILLAN_RECORD_CHILD_MS");
  if (!childDelay.empty()) StartDelayedCopy(modulePath, recordName, childDelay);

  const std::string eventName = Environment("QUILLAN_RECORD_EVENT");
  if (!eventName.empty()) {
    HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName.c_str());
    if (done != nullptr) {
      SetEvent(done);
      CloseHandle(done);
    }
  }
  if (!hold.empty()) {
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, hold.c_str());
    if (release != nullptr) {
      WaitForSingleObject(release, 60000);
      CloseHandle(release);
    }
    WriteText(recordPath + ".done", "done");
  }
  return 0;
}
