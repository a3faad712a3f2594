// A test installer and application for both registry views and both
// system folders of 64-bit Windows.
//   ViewsProbe install DIR   writes HKEY_LOCAL_MACHINE\Software\QuillanViews
//                            in the 64-bit view ("Bits"="64") and in the
//                            32-bit view ("Bits"="32"), a library into each
//                            system folder, and itself into DIR as App.exe
//   ViewsProbe [check]       (as the packaged App.exe) writes
//                            ViewsProbe-report.txt beside itself: what each
//                            view and folder holds, and RESULT: ok when each
//                            key and file is in its own view and folder only
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

const char kKey[] = "Software\\QuillanViews";
const char kLibrary64[] = "QuillanViews64.dll";
const char kLibrary32[] = "QuillanViews32.dll";

// The native system folder, whatever this probe's own bitness: a 32-bit
// program on 64-bit Windows reaches it through Sysnative.
std::string SystemFolder() {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  char folder[MAX_PATH] = {};
  if (wow64) {
    GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\Sysnative";
  }
  GetSystemDirectoryA(folder, MAX_PATH);
  return folder;
}

std::string Wow64Folder() {
  char folder[MAX_PATH] = {};
  GetSystemWow64DirectoryA(folder, MAX_PATH);
  return folder;
}

bool WriteBits(REGSAM view, const char* bits) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG result = RegSetValueExA(key, "Bits", 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(bits), 3);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

std::string ReadBits(REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    return "(no key)";
  }
  char bits[16] = {};
  DWORD size = sizeof bits - 1;
  DWORD type = 0;
  const LONG result =
      RegQueryValueExA(key, "Bits", nullptr, &type, reinterpret_cast<BYTE*>(bits), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? std::string(bits) : "(no value)";
}

bool WriteFileText(const std::string& path, const char* text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fputs(text, file);
  return std::fclose(file) == 0;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int Install(const std::string& dir) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  CreateDirectoryA(dir.c_str(), nullptr);
  const bool done = WriteBits(KEY_WOW64_64KEY, "64") && WriteBits(KEY_WOW64_32KEY, "32") &&
                    WriteFileText(SystemFolder() + "\\" + kLibrary64, "64-bit library") &&
                    WriteFileText(Wow64Folder() + "\\" + kLibrary32, "32-bit library") &&
                    CopyFileA(self, (dir + "\\App.exe").c_str(), FALSE);
  return done ? 0 : 1;
}

int Check() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string report = self;
  report = report.substr(0, report.find_last_of('\\')) + "\\ViewsProbe-report.txt";
  const std::string bits64 = ReadBits(KEY_WOW64_64KEY);
  const std::string bits32 = ReadBits(KEY_WOW64_32KEY);
  const std::string system = SystemFolder();
  const std::string wow64 = Wow64Folder();
  const bool native64 = Exists(system + "\\" + kLibrary64);
  const bool native32 = Exists(system + "\\" + kLibrary32);
  const bool wow64s64 = Exists(wow64 + "\\" + kLibrary64);
  const bool wow64s32 = Exists(wow64 + "\\" + kLibrary32);
  const bool ok = bits64 == "64" && bits32 == "32" && native64 && !native32 && wow64s32 && !wow64s64;
  FILE* file = std::fopen(report.c_str(), "wb");
  if (file == nullptr) return 1;
  std::fprintf(file, "64-bit view: %s\n32-bit view: %s\n", bits64.c_str(), bits32.c_str());
  std::fprintf(file, "system folder: %s%s\n32-bit system folder: %s%s\n",
               native64 ? kLibrary64 : "", native32 ? " and the 32-bit library" : "",
               wow64s32 ? kLibrary32 : "", wow64s64 ? " and the 64-bit library" : "");
  std::fprintf(file, "RESULT: %s\n", ok ? "ok" : "wrong");
  std::fclose(file);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "check";
  if (mode == "install" && argc > 2) return Install(argv[2]);
  if (mode == "check") return Check();
  std::fprintf(stderr, "usage: ViewsProbe install DIR | ViewsProbe [check]\n");
  return 2;
}
