// QuillanSample: the sample application. It checks that what its installer
// put on the machine is there and fits the folder it runs from, writes what
// it found to QuillanSample-report.txt beside itself (UTF-8), and exits
// with 1 when anything is missing or wrong.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PathJoin.h"
#include "RegistryStringData.h"
#include "SampleLayout.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

struct Check {
  bool passed;
  std::string line;
};

std::string OwnFolder() {
  std::string path = GetModulePath();
  const std::size_t slash = mbcs::FindLastBackslash(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const char* RootName(HKEY root) {
  return root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// The value's type and data, the string types' data in UTF-8.
bool ReadValue(const sample::SampleValue& expected, DWORD& type, std::string& data) {
  UniqueRegKey key;
  if (RegOpenKeyExW(expected.root, Wide(expected.keyPath).c_str(), 0, KEY_READ, key.Put()) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::wstring name = Wide(expected.name);
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return false;
  }
  std::vector<unsigned char> bytes(size);
  if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, bytes.data(), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::vector<unsigned char> inner = DataFromRegistry(type, bytes.data(), size);
  data.assign(inner.begin(), inner.end());
  return true;
}

std::string TextOf(const std::string& data) { return data.substr(0, data.find('\0')); }

// A path as the file system takes it: doubled backslashes made single.
std::string Undoubled(const std::string& path) {
  std::string out;
  for (std::size_t pos = 0; pos < path.size();) {
    const std::size_t length = mbcs::CharLength(path, pos);
    if (length == 1 && path[pos] == '\\' && !out.empty() && out.back() == '\\') {
      pos += length;
      continue;
    }
    out.append(path, pos, length);
    pos += length;
  }
  return out;
}

// The value must hold what the installer wrote, with this folder in place
// of the install directory in each spelling: REG_SZ its text (the launcher
// rewrites it, so the stored size may differ), the other string types
// their exact bytes; folder names compare without regard to letter case.
// Other types must match byte for byte. Every path the value names must
// be there.
Check CheckValue(const sample::SampleValue& expected) {
  std::string where = std::string(RootName(expected.root)) + "\\" + expected.keyPath + "\\" +
                      (*expected.name ? expected.name : "@");
  DWORD type = 0;
  std::string data;
  if (!ReadValue(expected, type, data)) return {false, "MISSING " + where};
  if (type != expected.type) {
    return {false, "WRONG   " + where + ": type " + std::to_string(type)};
  }
  const bool text = type == REG_SZ;
  const bool strings = text || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
  if (expected.exact) {
    if (TextOf(data) != TextOf(expected.data)) {
      return {false, "WRONG   Unicode text changed on the way: " + where + " = " + TextOf(data) +
                         " (expected " + TextOf(expected.data) + ")"};
    }
    return {true, "OK      Unicode text arrived exactly: " + where + " = " + TextOf(data)};
  }
  if (expected.predictable) {
    const bool same = text ? mbcs::CompareNoCase(TextOf(data), TextOf(expected.data)) == 0
                           : strings ? mbcs::CompareNoCase(data, expected.data) == 0
                                     : data == expected.data;
    if (!same) {
      return {false, "WRONG   " + where + " = " + (strings ? TextOf(data) : "<binary>") +
                         " (expected " + (strings ? TextOf(expected.data) : "other bytes") + ")"};
    }
  }
  std::string line = "OK      " + where;
  if (text && !TextOf(data).empty()) line += " = " + TextOf(data);
  line += " (type " + std::to_string(type) + ", " + std::to_string(data.size()) + " bytes)";
  for (const std::string& path : expected.names) {
    if (!PathExists(Undoubled(path))) return {false, "MISSING " + path + " named by " + where};
    line += "\r\n          names " + path;
  }
  return {true, line};
}

Check CheckFile(const std::string& path) {
  if (PathExists(path) && !IsDirectory(path)) return {true, "OK      file " + path};
  return {false, "MISSING file " + path};
}

// The library in the system folder must load and answer.
Check CheckLibraryAnswers(const std::string& path) {
  HMODULE library = LoadLibraryW(WidePath(path).c_str());
  if (library == nullptr) return {false, "MISSING library " + path + " does not load"};
  using Greeting = const char* (*)();
  auto greeting = reinterpret_cast<Greeting>(
      reinterpret_cast<void*>(GetProcAddress(library, sample::kGreetingFunction)));
  const std::string answer = greeting ? greeting() : "";
  FreeLibrary(library);
  if (answer != sample::kGreeting) return {false, "WRONG   library " + path + " answers badly"};
  return {true, "OK      library " + path + " says \"" + answer + "\""};
}

std::vector<Check> RunChecks(const std::string& folder) {
  std::vector<Check> checks;
  for (const auto& value : sample::SampleValues(folder)) checks.push_back(CheckValue(value));
  const std::string system = GetSystemFolder();
  checks.push_back(CheckLibraryAnswers(CombinePath(system, sample::kLibraryName)));
  checks.push_back(CheckFile(CombinePath(system, sample::kHelperLibraryPath)));
  checks.push_back(CheckFile(CombinePath(folder, sample::kDataFile)));
  return checks;
}

// Counts this start in the application's settings; the new count, or 0
// when the setting cannot be written.
DWORD CountThisRun() {
  UniqueRegKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(sample::kSettingsKey).c_str(), 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  const std::wstring name = Wide(sample::kRunCountValue);
  DWORD count = 0;
  DWORD size = sizeof count;
  DWORD type = 0;
  if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&count),
                       &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    count = 0;
  }
  ++count;
  if (RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                     sizeof count) != ERROR_SUCCESS) {
    return 0;
  }
  return count;
}

bool WriteReport(const std::string& path, const std::string& text) {
  UniqueFile file(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  const std::string bytes = "\xEF\xBB\xBF" + text;
  DWORD written = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

int main() {
  std::string folder = OwnFolder();
  // A drive root is named with its backslash, as the installer names it.
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';

  std::string report = "QuillanSample running from " + folder + "\r\n";
  report += "RunCount = " + std::to_string(CountThisRun()) + "\r\n";
  int missing = 0;
  for (const Check& check : RunChecks(folder)) {
    report += check.line + "\r\n";
    if (!check.passed) ++missing;
  }
  report += missing == 0 ? std::string("RESULT: everything found\r\n")
                         : "RESULT: " + std::to_string(missing) + " item(s) missing or wrong\r\n";
  // A console shows the code page: what it cannot hold appears as '?'.
  std::string shown;
  SystemCodePage().FromUtf8(report, shown);
  std::fputs(shown.c_str(), stdout);
  if (!WriteReport(CombinePath(folder, sample::kReportName), report)) return 1;
  return missing == 0 ? 0 : 1;
}
