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
#include <cwchar>
#include <string>

namespace {

const wchar_t kKey[] = L"Software\\QuillanViews";
const wchar_t kLibrary64[] = L"QuillanViews64.dll";
const wchar_t kLibrary32[] = L"QuillanViews32.dll";

// The native system folder, whatever this probe's own bitness: a 32-bit
// program on 64-bit Windows reaches it through Sysnative.
std::wstring SystemFolder() {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  wchar_t folder[MAX_PATH] = {};
  if (wow64) {
    GetWindowsDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\Sysnative";
  }
  GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

std::wstring Wow64Folder() {
  wchar_t folder[MAX_PATH] = {};
  GetSystemWow64DirectoryW(folder, MAX_PATH);
  return folder;
}

bool WriteBits(REGSAM view, const wchar_t* bits) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG result = RegSetValueExW(key, L"Bits", 0, REG_SZ, reinterpret_cast<const BYTE*>(bits),
                                     static_cast<DWORD>((wcslen(bits) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

std::wstring ReadBits(REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
    return L"(no key)";
  }
  wchar_t bits[16] = {};
  DWORD size = sizeof bits - sizeof(wchar_t);
  DWORD type = 0;
  const LONG result =
      RegQueryValueExW(key, L"Bits", nullptr, &type, reinterpret_cast<BYTE*>(bits), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? std::wstring(bits) : L"(no value)";
}

bool WriteFileText(const std::wstring& path, const char* text) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  std::fputs(text, file);
  return std::fclose(file) == 0;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int Install(const std::wstring& dir) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  CreateDirectoryW(dir.c_str(), nullptr);
  const bool done = WriteBits(KEY_WOW64_64KEY, L"64") && WriteBits(KEY_WOW64_32KEY, L"32") &&
                    WriteFileText(SystemFolder() + L"\\" + kLibrary64, "64-bit library") &&
                    WriteFileText(Wow64Folder() + L"\\" + kLibrary32, "32-bit library") &&
                    CopyFileW(self, (dir + L"\\App.exe").c_str(), FALSE);
  return done ? 0 : 1;
}

int Check() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring report = self;
  report = report.substr(0, report.find_last_of(L'\\')) + L"\\ViewsProbe-report.txt";
  const std::wstring bits64 = ReadBits(KEY_WOW64_64KEY);
  const std::wstring bits32 = ReadBits(KEY_WOW64_32KEY);
  const std::wstring system = SystemFolder();
  const std::wstring wow64 = Wow64Folder();
  const bool native64 = Exists(system + L"\\" + kLibrary64);
  const bool native32 = Exists(system + L"\\" + kLibrary32);
  const bool wow64s64 = Exists(wow64 + L"\\" + kLibrary64);
  const bool wow64s32 = Exists(wow64 + L"\\" + kLibrary32);
  const bool ok = bits64 == L"64" && bits32 == L"32" && native64 && !native32 && wow64s32 && !wow64s64;
  FILE* file = _wfopen(report.c_str(), L"wb");
  if (file == nullptr) return 1;
  std::fprintf(file, "64-bit view: %ls\n32-bit view: %ls\n", bits64.c_str(), bits32.c_str());
  std::fprintf(file, "system folder: %s%s\n32-bit system folder: %s%s\n",
               native64 ? "QuillanViews64.dll" : "", native32 ? " and the 32-bit library" : "",
               wow64s32 ? "QuillanViews32.dll" : "", wow64s64 ? " and the 64-bit library" : "");
  std::fprintf(file, "RESULT: %s\n", ok ? "ok" : "wrong");
  std::fclose(file);
  return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"check";
  if (mode == L"install" && argc > 2) return Install(argv[2]);
  if (mode == L"check") return Check();
  std::fprintf(stderr, "usage: ViewsProbe install DIR | ViewsProbe [check]\n");
  return 2;
}
