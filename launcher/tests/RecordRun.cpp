// Stand-in for a packaged program in the launcher tests. It writes, into a
// record file beside itself (ran.txt), its own path, its working folder and
// its command line, one per line in UTF-8, then sets the event named by
// QUILLAN_RECORD_EVENT so the waiting test knows the record is complete.
//
// The tracked-launch tests ask for more through the environment:
//   QUILLAN_RECORD_FILE      the record file's name instead of ran.txt
//   QUILLAN_RECORD_READ      "key|name": a fourth line, read=<the REG_SZ text
//                            of HKEY_CURRENT_USER\key\name, or <missing>>
//   QUILLAN_RECORD_SET       "key|name|text": sets that REG_SZ value
//   QUILLAN_RECORD_ENV       "NAME|NAME...": a line NAME=<its value, or
//                            <unset>> per variable, after the others
//   QUILLAN_RECORD_HOLD      an event name: waits for it (at most a minute)
//                            after the record, then writes <record>.done
//   QUILLAN_RECORD_CHILD_MS  starts a copy of itself that waits that long,
//                            then records into child-<record>, and exits
//                            without waiting for it
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "UniqueHandle.h"
#include "WideText.h"

namespace {

std::string Environment(const char* name) { return EnvironmentVariable(name); }

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
    parts.push_back(text.substr(start, bar - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string EnvironmentLines(const std::string& request) {
  std::string lines;
  for (const std::string& name : Split(request)) {
    const std::wstring wideName = Wide(name);
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    const bool unset = length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
    lines += name + "=" + (unset ? "<unset>" : Environment(name.c_str())) + "\n";
  }
  return lines;
}

std::string ReadSetting(const std::string& request) {
  const std::vector<std::string> parts = Split(request);
  if (parts.size() != 2) return "<bad request>";
  wchar_t data[1024] = {};
  DWORD size = sizeof data - sizeof data[0];
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(parts[0]).c_str(), 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) {
    return "<missing>";
  }
  const LONG read = RegQueryValueExW(key.Get(), Wide(parts[1]).c_str(), nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(data), &size);
  return read == ERROR_SUCCESS ? Utf8(data) : "<missing>";
}

void WriteSetting(const std::string& request) {
  const std::vector<std::string> parts = Split(request);
  if (parts.size() != 3) return;
  UniqueRegKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(parts[0]).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  const std::wstring text = Wide(parts[2]);
  RegSetValueExW(key.Get(), Wide(parts[1]).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Written beside and moved into place, so a test that sees the file sees
// all of it.
bool WriteText(const std::string& path, const std::string& text) {
  const std::wstring partial = Wide(path + ".partial");
  {
    UniqueFile file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
      return false;
    }
  }
  return MoveFileExW(partial.c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

void StartDelayedCopy(const std::string& modulePath, const std::string& recordName,
                      const std::string& delay) {
  SetEnvironmentVariableW(L"QUILLAN_RECORD_CHILD_MS", nullptr);
  SetEnvironmentVariableW(L"QUILLAN_RECORD_HOLD", nullptr);
  SetEnvironmentVariableW(L"QUILLAN_RECORD_SET", nullptr);
  SetEnvironmentVariableW(L"QUILLAN_RECORD_DELAY_MS", Wide(delay).c_str());
  SetEnvironmentVariableW(L"QUILLAN_RECORD_FILE", Wide("child-" + recordName).c_str());
  std::wstring commandLine = Wide("\"" + modulePath + "\" child");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

int main() {
  wchar_t module[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  const std::string modulePath = Utf8(module);
  wchar_t workingFolder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, workingFolder);

  const std::string delay = Environment("QUILLAN_RECORD_DELAY_MS");
  if (!delay.empty()) Sleep(static_cast<DWORD>(std::atoi(delay.c_str())));
  std::string record = modulePath + "\n" + Utf8(workingFolder) + "\n" + Utf8(GetCommandLineW()) + "\n";
  const std::string readRequest = Environment("QUILLAN_RECORD_READ");
  if (!readRequest.empty()) record += "read=" + ReadSetting(readRequest) + "\n";
  const std::string environmentRequest = Environment("QUILLAN_RECORD_ENV");
  if (!environmentRequest.empty()) record += EnvironmentLines(environmentRequest);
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
    UniqueKernelHandle done(OpenEventW(EVENT_MODIFY_STATE, FALSE, Wide(eventName).c_str()));
    if (done) SetEvent(done.Get());
  }
  if (!hold.empty()) {
    UniqueKernelHandle release(OpenEventW(SYNCHRONIZE, FALSE, Wide(hold).c_str()));
    if (release) WaitForSingleObject(release.Get(), 60000);
    WriteText(recordPath + ".done", "done");
  }
  return 0;
}
