// QuillanUnicodeProbe: a test installer and application at once, for the
// end-to-end tests of names and text beyond the code page
// (run-unicode.sh, run-code-page.sh, run-legacy-package.sh).
//
//   QuillanUnicodeProbe install SET DIR
//       installs SET (gbk or unicode): keys and values below
//       HKEY_CURRENT_USER\Software and HKEY_LOCAL_MACHINE\Software, files
//       in the roaming application data, in both system folders and in
//       DIR, and itself into DIR under the set's program name
//   <the set's program name>   (started from the package by Navolet)
//       writes UnicodeProbe-dump.txt beside itself: every key, value
//       (type and exact bytes) and file below the set's keys and folders,
//       sorted; then checks each of the set's values and files against
//       the folder it runs from (values that named the install directory
//       must name this folder, in the same spelling) and, for the unicode
//       set, reads and counts up its own setting and history; and writes
//       UnicodeProbe-report.txt beside itself, which ends with
//       RESULT: everything found, or RESULT: <n> item(s) missing or wrong.
//
// Every call is a W function and every text UTF-16 here: the probe must
// see the registry and the file system as they are, whatever the code
// page. Its files are UTF-8.
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProbeSpellings.h"
#include "WideText.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr wchar_t kDumpName[] = L"UnicodeProbe-dump.txt";
constexpr wchar_t kReportName[] = L"UnicodeProbe-report.txt";

struct Value {
  HKEY root;
  std::wstring key;   // below the root
  std::wstring name;  // empty: the key's default value
  DWORD type;
  Bytes data;         // exactly as the registry holds it
};

struct File {
  const wchar_t* token;  // Install, AppData, System32 or SysWOW64
  std::wstring path;     // below that folder
  std::string content;
};

// What one set writes, for one install directory.
struct Set {
  std::wstring program;              // the application's name in the install directory
  std::vector<std::wstring> keys;    // below Software, in both roots: what the dump lists
  std::vector<std::wstring> folders; // token\name: what the dump lists
  std::vector<Value> values;
  std::vector<File> files;
  bool setting;                      // the application keeps a setting and a history
};

Bytes TextBytes(const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  return Bytes(bytes, bytes + text.size() * sizeof(wchar_t));
}

// REG_SZ and REG_EXPAND_SZ data: the text and one zero.
Bytes Sz(const std::wstring& text) { return TextBytes(text + L'\0'); }

Bytes Multi(const std::vector<std::wstring>& strings) {
  std::wstring all;
  for (const std::wstring& s : strings) all += s + L'\0';
  return TextBytes(all + L'\0');
}

Bytes Dword(DWORD value) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  return Bytes(bytes, bytes + sizeof value);
}

// Names and text an earlier build, which held every text in code page 936,
// could carry: Chinese characters, two of them (運, 誠) with a second byte
// that is a backslash in that code page.
Set GbkSet(const std::wstring& dir) {
  const std::wstring slashes = Replaced(dir, L'\\', L"/");
  const std::wstring doubled = Replaced(dir, L'\\', L"\\\\");
  const std::wstring key = L"旧版運表";
  Set set;
  set.program = L"運表工具.exe";
  set.keys = {key};
  set.folders = {L"AppData\\旧版運表", L"System32\\旧版運表", L"SysWOW64\\旧版運表32 誠.dat",
                 L"Install\\說明 運.txt", L"Install\\資料"};
  set.values = {
      {HKEY_CURRENT_USER, key, L"", REG_SZ, Sz(L"旧版運表工具")},
      {HKEY_CURRENT_USER, key, L"安装目录", REG_SZ, Sz(dir)},
      {HKEY_CURRENT_USER, key, L"運行路徑", REG_EXPAND_SZ,
       Sz(dir + L"\\資料;%APPDATA%\\旧版運表")},
      {HKEY_CURRENT_USER, key, L"模块列表", REG_MULTI_SZ,
       Multi({dir + L"\\運表工具.exe", slashes + L"/資料", L"誠實"})},
      {HKEY_CURRENT_USER, key, L"斜杠路徑", REG_SZ, Sz(slashes + L"/資料/誠實 運.dat")},
      {HKEY_CURRENT_USER, key, L"双反斜杠", REG_SZ, Sz(doubled + L"\\\\運表工具.exe")},
      {HKEY_CURRENT_USER, key, L"版本", REG_DWORD, Dword(0x00020401)},
      {HKEY_CURRENT_USER, key, L"签名 運", REG_BINARY, {0xDF, 0x5C, 0x00, 0xFF, 0x5C, 0x80}},
      {HKEY_CURRENT_USER, key, L"空文本", REG_SZ, Sz(L"")},
      // In code page 936 this key path reads 誠\實\運\算 byte by byte.
      {HKEY_CURRENT_USER, key + L"\\誠實\\運算", L"語言", REG_SZ, Sz(L"简体中文 運")},
      {HKEY_CURRENT_USER, key + L"\\誠實\\運算", L"表達式", REG_EXPAND_SZ, Sz(L"%WINDIR%\\運表")},
      {HKEY_LOCAL_MACHINE, key, L"程序", REG_SZ, Sz(dir + L"\\運表工具.exe")},
      {HKEY_LOCAL_MACHINE, key, L"版次", REG_DWORD, Dword(3)},
  };
  set.files = {
      {L"Install", L"說明 運.txt", "說明 運\r\n"},
      {L"Install", L"資料\\誠實 運.dat", "data \xDF\x5C\r\n"},
      {L"AppData", L"旧版運表\\設定 運.ini", "[運表]\r\nruns=0\r\n"},
      {L"System32", L"旧版運表\\運算.dat", "system 運\r\n"},
      {L"SysWOW64", L"旧版運表32 誠.dat", "system32 誠\r\n"},
  };
  set.setting = false;
  return set;
}

// Names and text no code page 936 can hold: signs, Hangul, an emoji (a
// surrogate pair), a character beyond the first plane (U+20000, another
// pair), a letter with a combining mark (e U+0301), beside 運; and empty
// ones where the registry and the file system allow them.
Set UnicodeSet(const std::wstring& dir) {
  const std::wstring slashes = Replaced(dir, L'\\', L"/");
  const std::wstring doubled = Replaced(dir, L'\\', L"\\\\");
  const std::wstring key = L"QuillanUnicode ®™©";
  const std::wstring deep = key + L"\\®™©\\한국어\\😀\\𠀀\\e\u0301\\運";
  Set set;
  set.program = L"앱 ®.exe";
  set.keys = {key};
  set.folders = {L"AppData\\QuillanUnicode ®", L"System32\\QuillanUnicode ™",
                 L"SysWOW64\\QuillanUnicode ©.dat", L"Install\\데이터 ©"};
  set.values = {
      {HKEY_CURRENT_USER, key, L"", REG_SZ, Sz(L"®™© 한국어 😀 𠀀 e\u0301 運")},
      {HKEY_CURRENT_USER, key, L"®™©", REG_SZ, Sz(L"signs ®™©")},
      {HKEY_CURRENT_USER, key, L"한국어", REG_SZ, Sz(L"한국어 텍스트")},
      {HKEY_CURRENT_USER, key, L"😀", REG_SZ, Sz(L"😀")},
      {HKEY_CURRENT_USER, key, L"𠀀", REG_SZ, Sz(L"𠀀 beyond the first plane")},
      {HKEY_CURRENT_USER, key, L"e\u0301", REG_SZ, Sz(L"e\u0301 and \u00e9 differ")},
      {HKEY_CURRENT_USER, key, L"運", REG_SZ, Sz(L"運")},
      {HKEY_CURRENT_USER, key, L"空 ™", REG_SZ, Sz(L"")},
      {HKEY_CURRENT_USER, key, L"空 ®", REG_EXPAND_SZ, Sz(L"")},
      {HKEY_CURRENT_USER, key, L"空 ©", REG_MULTI_SZ, Multi({})},
      {HKEY_CURRENT_USER, key, L"路径 😀", REG_SZ, Sz(dir)},
      {HKEY_CURRENT_USER, key, L"展开 𠀀", REG_EXPAND_SZ,
       Sz(dir + L"\\데이터 ©;%APPDATA%\\QuillanUnicode ™")},
      {HKEY_CURRENT_USER, key, L"列表 e\u0301", REG_MULTI_SZ,
       Multi({dir + L"\\앱 ®.exe", slashes + L"/데이터 ©", L"한국어", L"😀 𠀀", L"e\u0301 運"})},
      {HKEY_CURRENT_USER, key, L"斜杠 ©", REG_SZ, Sz(slashes + L"/데이터 ©/運 😀.txt")},
      {HKEY_CURRENT_USER, key, L"双 ®", REG_SZ, Sz(doubled + L"\\\\앱 ®.exe")},
      {HKEY_CURRENT_USER, key, L"数 ™", REG_DWORD, Dword(0x12345678)},
      {HKEY_CURRENT_USER, key, L"二进制 😀", REG_BINARY, {0xF0, 0x9F, 0x98, 0x80, 0x00, 0x5C}},
      // A key named by each of the texts, one below the other.
      {HKEY_CURRENT_USER, deep, L"", REG_SZ, Sz(L"깊은 곳")},
      {HKEY_CURRENT_USER, deep, L"運", REG_MULTI_SZ,
       Multi({L"®™©", L"한국어", L"😀", L"𠀀", L"e\u0301"})},
      {HKEY_LOCAL_MACHINE, key, L"程序 한", REG_SZ, Sz(dir + L"\\앱 ®.exe")},
      {HKEY_LOCAL_MACHINE, key, L"운영 😀", REG_DWORD, Dword(7)},
  };
  set.files = {
      {L"Install", L"데이터 ©\\運 😀.txt", "®™© 한국어 😀 𠀀 e\xCC\x81 運\r\n"},
      {L"Install", L"데이터 ©\\𠀀\\e\u0301 빈.txt", ""},
      {L"AppData", L"QuillanUnicode ®\\한국어 😀\\𠀀 e\u0301 運.ini", "[®]\r\nruns=0\r\n"},
      {L"System32", L"QuillanUnicode ™\\운영 😀.dat", "system ™\r\n"},
      {L"SysWOW64", L"QuillanUnicode ©.dat", "system32 ©\r\n"},
  };
  set.setting = true;
  return set;
}

// The application's own setting and history, made by the application on
// its first run: only a launch that saves what the application changed
// carries them on.
const std::wstring kSettingKey = L"QuillanUnicode ®™©";
const std::wstring kSettingName = L"설정 😀";
const std::wstring kHistoryPath = L"QuillanUnicode ®\\한국어 😀\\기록 😀.txt";

bool SetOf(const std::wstring& name, const std::wstring& dir, Set& set) {
  if (name == L"gbk") {
    set = GbkSet(dir);
  } else if (name == L"unicode") {
    set = UnicodeSet(dir);
  } else {
    return false;
  }
  return true;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

std::wstring SystemFolder(UINT (WINAPI* get)(LPWSTR, UINT)) {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = get(folder, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// Where a token's folder is on this machine (dir for Install); empty when
// the machine has none.
std::wstring FolderOf(const std::wstring& token, const std::wstring& dir) {
  if (token == L"Install") return dir;
  if (token == L"AppData") return KnownFolder(FOLDERID_RoamingAppData);
  if (token == L"System32") return SystemFolder(GetSystemDirectoryW);
  if (token == L"SysWOW64") return SystemFolder(GetSystemWow64DirectoryW);
  return std::wstring();
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  return folder + L"\\" + name;
}

std::wstring ParentOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void MakeFolders(const std::wstring& folder) {
  if (folder.size() <= 3 || GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  MakeFolders(ParentOf(folder));
  CreateDirectoryW(folder.c_str(), nullptr);
}

bool WriteWhole(const std::wstring& path, const std::string& bytes, bool append = false) {
  MakeFolders(ParentOf(path));
  HANDLE file = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, 0, nullptr,
                            append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                            nullptr) && written == bytes.size();
  return CloseHandle(file) && ok;
}

bool ReadWhole(const std::wstring& path, std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return ok;
}

const wchar_t* RootName(HKEY root) {
  return root == HKEY_LOCAL_MACHINE ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
}

std::wstring SoftwareKey(const std::wstring& key) { return L"Software\\" + key; }

bool WriteValue(const Value& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(value.root, SoftwareKey(value.key).c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG result = RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                                     static_cast<DWORD>(value.data.size()));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool ReadValue(HKEY root, const std::wstring& keyPath, const std::wstring& name, DWORD& type,
               Bytes& data) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, SoftwareKey(keyPath).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                    &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    data.assign(size, 0);
    result = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    data.resize(size);
  }
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

int Install(const std::wstring& setName, std::wstring dir) {
  while (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
  Set set;
  if (!SetOf(setName, dir, set)) return 2;
  int failed = 0;
  for (const Value& value : set.values) {
    if (!WriteValue(value)) {
      std::fprintf(stderr, "probe: cannot write %s\\%s\n", Utf8(value.key).c_str(),
                   Utf8(value.name).c_str());
      ++failed;
    }
  }
  for (const File& file : set.files) {
    const std::wstring folder = FolderOf(file.token, dir);
    if (folder.empty()) continue;  // 32-bit Windows has no SysWOW64
    if (!WriteWhole(Join(folder, file.path), file.content)) {
      std::fprintf(stderr, "probe: cannot write %s\n", Utf8(file.path).c_str());
      ++failed;
    }
  }
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  MakeFolders(dir);
  if (length == 0 || length >= MAX_PATH ||
      !CopyFileW(self, Join(dir, set.program).c_str(), FALSE)) {
    std::fprintf(stderr, "probe: cannot copy itself into the install directory\n");
    ++failed;
  }
  return failed == 0 ? 0 : 1;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Every key and value below Software\<key> of root, one line each.
void DumpKey(HKEY root, const std::wstring& keyPath, std::vector<std::string>& lines) {
  HKEY key = nullptr;
  const std::string where = Utf8(std::wstring(RootName(root)) + L"\\" + SoftwareKey(keyPath));
  if (RegOpenKeyExW(root, SoftwareKey(keyPath).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  lines.push_back("KEY   " + where);
  std::vector<wchar_t> name(16384);
  Bytes data(1 << 16);
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
      break;
    }
    lines.push_back("VALUE " + where + " | " + Utf8(name.data(), nameLength) + " | type " +
                    std::to_string(type) + " | " + Hex(data.data(), size));
  }
  std::vector<std::wstring> subkeys;
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subkeys.emplace_back(name.data(), nameLength);
  }
  RegCloseKey(key);
  for (const std::wstring& subkey : subkeys) DumpKey(root, keyPath + L"\\" + subkey, lines);
}

// Every folder and file at token\path, one line each; the file's bytes
// in hex.
void DumpPath(const std::wstring& label, const std::wstring& path, std::vector<std::string>& lines) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::string bytes;
    ReadWhole(path, bytes);
    lines.push_back("FILE  " + Utf8(label) + " | " +
                    Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    return;
  }
  lines.push_back("DIR   " + Utf8(label));
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(Join(path, L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  for (const std::wstring& name : names) DumpPath(Join(label, name), Join(path, name), lines);
}

std::string Dump(const Set& set, const std::wstring& dir) {
  std::vector<std::string> lines;
  for (const std::wstring& key : set.keys) {
    DumpKey(HKEY_CURRENT_USER, key, lines);
    DumpKey(HKEY_LOCAL_MACHINE, key, lines);
  }
  for (const std::wstring& entry : set.folders) {
    const std::size_t slash = entry.find(L'\\');
    const std::wstring folder = FolderOf(entry.substr(0, slash), dir);
    if (!folder.empty()) DumpPath(entry, Join(folder, entry.substr(slash + 1)), lines);
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string Printable(DWORD type, const Bytes& data) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
    return Hex(data.data(), data.size());
  }
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  for (wchar_t& c : text) {
    if (c == L'\0') c = L'|';
  }
  return Utf8(text);
}

// Checks every value and file of the set; one line each, the count of
// those missing or wrong in missing.
std::string Check(const Set& set, const std::wstring& dir, int& missing) {
  std::string report;
  for (const Value& value : set.values) {
    const std::string where = Utf8(std::wstring(RootName(value.root)) + L"\\" +
                                   SoftwareKey(value.key) + L" | " +
                                   (value.name.empty() ? L"@" : value.name));
    DWORD type = 0;
    Bytes data;
    if (!ReadValue(value.root, value.key, value.name, type, data)) {
      report += "MISSING " + where + "\n";
      ++missing;
    } else if (type != value.type || data != value.data) {
      report += "WRONG   " + where + ": type " + std::to_string(type) + " " + Printable(type, data) +
                " (expected type " + std::to_string(value.type) + " " +
                Printable(value.type, value.data) + ")\n";
      ++missing;
    } else {
      report += "OK      " + where + " = " + Printable(type, data) + "\n";
    }
  }
  for (const File& file : set.files) {
    const std::wstring folder = FolderOf(file.token, dir);
    if (folder.empty()) continue;
    const std::string where = Utf8(std::wstring(file.token) + L" " + Join(folder, file.path));
    std::string content;
    if (!ReadWhole(Join(folder, file.path), content)) {
      report += "MISSING " + where + "\n";
      ++missing;
    } else if (content != file.content) {
      report += "WRONG   " + where + "\n";
      ++missing;
    } else {
      report += "OK      " + where + "\n";
    }
  }
  return report;
}

// Reads the application's setting and counts this run in it and in the
// history.
std::string CountThisRun(const std::wstring& dir, int& missing) {
  std::string report;
  DWORD type = 0;
  Bytes data;
  long runs = 0;
  if (ReadValue(HKEY_CURRENT_USER, kSettingKey, kSettingName, type, data) && type == REG_SZ) {
    const std::string text = Printable(type, data);
    report += "setting found: " + text + "\n";
    runs = std::strtol(text.c_str() + text.find('=') + 1, nullptr, 10);
  } else {
    report += "setting found: none\n";
  }
  const std::wstring history = Join(KnownFolder(FOLDERID_RoamingAppData), kHistoryPath);
  std::string before;
  report += ReadWhole(history, before) ? "history found:\n" + before : "history found: none\n";
  const std::wstring next = std::to_wstring(runs + 1);
  if (!WriteValue({HKEY_CURRENT_USER, kSettingKey, kSettingName, REG_SZ,
                   Sz(L"runs=" + next + L" ®™© 𠀀 e\u0301 運")}) ||
      !WriteWhole(history, Utf8(L"run " + next + L" from " + dir + L"\n"), true)) {
    report += "FAILED  writing the setting or the history\n";
    ++missing;
  }
  return report;
}

int Run() {
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  const std::wstring path(self, length);
  const std::wstring dir = ParentOf(path);
  const std::wstring program = path.substr(dir.size() + 1);
  // The set is the one whose program this is.
  Set set;
  for (const wchar_t* name : {L"gbk", L"unicode"}) {
    if (SetOf(name, dir, set) && set.program == program) break;
  }
  if (set.program != program) return 2;

  // The dump first: the run below changes the registry.
  if (!WriteWhole(Join(dir, kDumpName), Dump(set, dir))) return 1;
  std::string report = "running from " + Utf8(dir) + "\n";
  report += "code page: " + std::to_string(GetACP()) + "\n";
  int missing = 0;
  report += Check(set, dir, missing);
  if (set.setting) report += CountThisRun(dir, missing);
  report += missing == 0 ? std::string("RESULT: everything found\n")
                         : "RESULT: " + std::to_string(missing) + " item(s) missing or wrong\n";
  if (!WriteWhole(Join(dir, kReportName), report)) return 1;
  return missing == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"install") return Install(argv[2], argv[3]);
  if (argc == 1) return Run();
  std::fprintf(stderr, "usage: QuillanUnicodeProbe install gbk|unicode DIR\n");
  return 2;
}
