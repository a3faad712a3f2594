// QuillanSample: the sample application. It checks that what its installer
// put on the machine is there and fits the folder it runs from, writes what
// it found to QuillanSample-report.txt beside itself, and exits with 1 when
// anything is missing or wrong.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PathJoin.h"
#include "SampleLayout.h"
#include "UniqueHandle.h"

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

bool ReadValue(const sample::SampleValue& expected, DWORD& type, std::string& data) {
  UniqueRegKey key;
  if (RegOpenKeyExA(expected.root, expected.keyPath, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
    return false;
  }
  DWORD size = 0;
  if (RegQueryValueExA(key.Get(), expected.name, nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  data.assign(size, '\0');
  return RegQueryValueExA(key.Get(), expected.name, nullptr, &type,
                          reinterpret_cast<BYTE*>(&data[0]), &size) == ERROR_SUCCESS &&
         (data.resize(size), true);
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
  HMODULE library = LoadLibraryA(path.c_str());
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

bool WriteReport(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main() {
  std::string folder = OwnFolder();
  // A drive root is named with its backslash, as the installer names it.
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';

  std::string report = "QuillanSample running from " + folder + "\r\n";
  int missing = 0;
  for (const Check& check : RunChecks(folder)) {
    report += check.line + "\r\n";
    if (!check.passed) ++missing;
  }
  report += missing == 0 ? std::string("RESULT: everything found\r\n")
                         : "RESULT: " + std::to_string(missing) + " item(s) missing or wrong\r\n";
  std::fputs(report.c_str(), stdout);
  if (!WriteReport(CombinePath(folder, sample::kReportName), report)) return 1;
  return missing == 0 ? 0 : 1;
}
