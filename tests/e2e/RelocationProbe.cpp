// QuillanRelocationProbe: a test installer and application at once, for
// the end-to-end test of what a package relocates beyond the registry
// (run-relocation.sh): paths in the application's own files, its
// environment variables and its font.
//
//   QuillanRelocationProbe install DIR FONT
//       installs into DIR: itself, an INI file (code page), an XML file
//       (UTF-8, forward slashes), a JSON file (doubled backslashes), a
//       UTF-16 file and a binary file, each naming DIR; a UTF-8 file in
//       the roaming application data naming DIR; DIR\bin appended to the
//       user's PATH and QUILLAN_RELOC_HOME=DIR in the user's environment;
//       the font file FONT copied into the Fonts folder and registered
//       there, as font installers do
//   QuillanRelocationProbe.exe   (started from the package by Navolet)
//       checks that every file names the folder it runs from, in the
//       spelling it was written in, and no longer the install directory;
//       that the binary file is unchanged; that its environment holds the
//       PATH entry beside the machine's own PATH and the variable; and
//       that the font is enumerable. Writes QuillanReloc-report.txt
//       (UTF-8) beside itself, ending in RESULT: everything found, or RESULT:
//       <n> item(s) missing or wrong.
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProbeSpellings.h"
#include "WideText.h"

namespace {

constexpr wchar_t kProgramName[] = L"QuillanRelocationProbe.exe";
constexpr wchar_t kReportName[] = L"QuillanReloc-report.txt";
constexpr wchar_t kVariable[] = L"QUILLAN_RELOC_HOME";
constexpr wchar_t kFontFamily[] = L"Quillan Test Sans";
constexpr wchar_t kFontFileName[] = L"QuillanTestSans.ttf";
// The install directory the test captures: the application checks that
// no file names it any longer.
constexpr wchar_t kInstallDir[] = L"C:\\Program Files\\QuillanReloc";

std::wstring Join(const std::wstring& folder, const std::wstring& name) { return folder + L"\\" + name; }

std::wstring ShortForm(const std::wstring& path) {
  wchar_t buffer[MAX_PATH * 2] = {};
  const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH * 2);
  return length == 0 || length >= MAX_PATH * 2 ? path : std::wstring(buffer, length);
}

std::wstring RoamingFolder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

std::wstring FontsFolder() {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return Join(windows, L"Fonts");
}

// In the system code page, as a Windows program writes its INI files.
std::string CodePage(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                      nullptr);
  return bytes;
}

std::string Utf16Bytes(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

// One file of the application and what it holds for an install directory.
struct AppFile {
  const wchar_t* name;  // in the install directory; "AppData\..." in the roaming folder
  std::string (*content)(const std::wstring& dir);
};

std::string IniText(const std::wstring& dir) {
  return CodePage(L"[Paths]\r\nDataDir=" + dir + L"\\data\r\nShortDir=" + ShortForm(dir) +
                  L"\\data\r\nOther=C:\\Program Files\\QuillanRelocation\r\n");
}
std::string XmlText(const std::wstring& dir) {
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<config>\r\n  <plugins>" +
         Utf8(Replaced(dir, L'\\', L"/")) + "/plugins</plugins>\r\n  <title>设置</title>\r\n</config>\r\n";
}
std::string JsonText(const std::wstring& dir) {
  const std::string doubled = Utf8(Replaced(dir, L'\\', L"\\\\"));
  return "{\n  \"home\": \"" + doubled + "\",\n  \"log\": \"" + doubled + "\\\\logs\\\\app.log\"\n}\n";
}
std::string Utf16Text(const std::wstring& dir) { return Utf16Bytes(L"Home=" + dir + L"\r\nName=Été\r\n"); }
std::string PrefsText(const std::wstring& dir) {
  return "// 首选项\nuser_pref(\"profile\", \"" + Utf8(Replaced(dir, L'\\', L"/")) + "/profile\");\n";
}

const std::vector<AppFile>& AppFiles() {
  static const std::vector<AppFile> files = {
      {L"app.ini", IniText},
      {L"config.xml", XmlText},
      {L"settings.json", JsonText},
      {L"paths.txt", Utf16Text},
      {L"AppData\\QuillanReloc\\prefs.js", PrefsText},
  };
  return files;
}

// Binary data naming the install directory: never rewritten.
std::string BinaryData() {
  return std::string("QRB\0\x01\x02", 6) + Utf8(kInstallDir) + std::string("\0\0\xFF", 3);
}
constexpr wchar_t kBinaryName[] = L"data.bin";

std::wstring PathOf(const AppFile& file, const std::wstring& dir) {
  const std::wstring name = file.name;
  const std::wstring appData = L"AppData\\";
  if (name.compare(0, appData.size(), appData) == 0) return Join(RoamingFolder(), name.substr(appData.size()));
  return Join(dir, name);
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  const std::size_t slash = path.find_last_of(L'\\');
  SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
  std::FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool ReadWhole(const std::wstring& path, std::string& bytes) {
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return false;
  bytes.clear();
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return true;
}

bool SetUserVariable(const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG status = RegSetValueExW(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

std::wstring UserVariable(const wchar_t* name) {
  wchar_t buffer[8192] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                   RRF_NOEXPAND, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return buffer;
}

int Install(const std::wstring& dir, const std::wstring& font) {
  bool ok = true;
  auto step = [&ok](bool done, const std::wstring& what) {
    std::printf("%s %s\n", done ? "wrote" : "FAILED", Utf8(what).c_str());
    ok = ok && done;
  };
  SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  step(CopyFileW(own, Join(dir, kProgramName).c_str(), FALSE) != FALSE, Join(dir, kProgramName));
  for (const AppFile& file : AppFiles()) step(WriteWhole(PathOf(file, dir), file.content(dir)), PathOf(file, dir));
  step(WriteWhole(Join(dir, kBinaryName), BinaryData()), Join(dir, kBinaryName));

  // The user's PATH, extended as installers do: after what it held.
  const std::wstring path = UserVariable(L"PATH");
  step(SetUserVariable(L"PATH", (path.empty() ? L"" : path + L";") + dir + L"\\bin"), L"HKCU\\Environment PATH");
  step(SetUserVariable(kVariable, dir), std::wstring(L"HKCU\\Environment ") + kVariable);

  const std::wstring installed = Join(FontsFolder(), kFontFileName);
  step(CopyFileW(font.c_str(), installed.c_str(), FALSE) != FALSE, installed);
  const std::wstring registration = kFontFileName;
  step(RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                       L"Quillan Test Sans (TrueType)", REG_SZ, registration.c_str(),
                       static_cast<DWORD>((registration.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS,
       L"the font's registration");
  return ok ? 0 : 1;
}

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FontEnumerable() {
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcscpy(wanted.lfFaceName, kFontFamily);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

std::wstring Upper(std::wstring text) {
  CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// The entries of a ;-separated list, compared without letter case.
bool HoldsEntry(const std::wstring& list, const std::wstring& entry) {
  const std::wstring wanted = Upper(entry);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(L';', start);
    if (Upper(list.substr(start, end - start)) == wanted) return true;
    if (end == std::wstring::npos) return false;
    start = end + 1;
  }
}

std::wstring Variable(const wchar_t* name) {
  wchar_t buffer[32768] = {};
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  return length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

int Run() {
  wchar_t own[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH * 2);
  std::wstring folder = own;
  folder.resize(folder.find_last_of(L'\\'));
  std::string report = "QuillanRelocationProbe running from " + Utf8(folder) + "\r\n";
  int wrong = 0;
  auto verdict = [&report, &wrong](bool good, const std::string& what) {
    report += (good ? "OK      " : "WRONG   ") + what + "\r\n";
    if (!good) ++wrong;
  };

  for (const AppFile& file : AppFiles()) {
    std::string bytes;
    const bool read = ReadWhole(PathOf(file, folder), bytes);
    verdict(read && bytes == file.content(folder), "file " + Utf8(file.name) + " names " + Utf8(folder));
  }
  std::string binary;
  verdict(ReadWhole(Join(folder, kBinaryName), binary) && binary == BinaryData(),
          "file data.bin unchanged (binary)");

  const std::wstring path = Variable(L"PATH");
  verdict(HoldsEntry(path, folder + L"\\bin"), "PATH holds " + Utf8(folder) + "\\bin");
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  verdict(HoldsEntry(path, system), "PATH still holds the machine's " + Utf8(system));
  verdict(Variable(kVariable) == folder, "QUILLAN_RELOC_HOME is " + Utf8(folder));
  verdict(FontEnumerable(), "font Quillan Test Sans enumerable");
  report += "PATH=" + Utf8(path) + "\r\n";

  report += wrong == 0 ? std::string("RESULT: everything found\r\n")
                       : "RESULT: " + std::to_string(wrong) + " item(s) missing or wrong\r\n";
  std::fputs(report.c_str(), stdout);
  // UTF-8 with its mark, as the test reads it whatever the code page.
  return WriteWhole(Join(folder, kReportName), "\xEF\xBB\xBF" + report) && wrong == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"install") return Install(argv[2], argv[3]);
  if (argc == 1) return Run();
  std::fprintf(stderr, "usage: QuillanRelocationProbe install DIR FONT\n");
  return 2;
}
