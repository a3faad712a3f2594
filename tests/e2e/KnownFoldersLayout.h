// What the known-folder test installer (KnownFoldersSetup.cpp) writes into
// the known folders and what its application (KnownFoldersApp.cpp) expects
// to find there: one table, so the two always agree. Paths and texts are
// UTF-8 (the files too), as everywhere in the programs. Each program finds
// the folders itself, through the shell, as any application would; the
// test must not lean on the launcher's own way of finding them.
#pragma once

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "WideText.h"

namespace known {

struct KnownFile {
  const char* token;  // the package's name for the folder
  const char* path;   // below the folder
  const char* text;   // the whole content
};

// The settings file: the application reads runs=N and writes runs=N+1.
constexpr char kSettingsPath[] = "QuillanKnown\\settings.ini";
constexpr char kSettingsText[] = "runs=0\r\n";
// A file the application creates next to its settings on each start (it
// appends a line): not the installer's, so only a launch that saves what
// the application made carries it into the package.
constexpr char kHistoryPath[] = "QuillanKnown\\运行记录.txt";
constexpr char kProgramName[] = "QuillanKnownApp.exe";
constexpr char kReportName[] = "QuillanKnown-report.txt";
// Noise no capture should keep: a file in the temp folder and one in a
// Cache folder below the local application data.
constexpr char kTempNoiseName[] = "QuillanKnown-noise.tmp";
constexpr char kCacheNoisePath[] = "QuillanKnown\\Cache\\cached.dat";

inline const std::vector<KnownFile>& Files() {
  static const std::vector<KnownFile> files = {
      {"AppData", kSettingsPath, kSettingsText},
      {"AppData", "QuillanKnown\\模板\\默认.txt", "默认模板\r\n"},
      {"LocalAppData", "QuillanKnown\\local.dat", "local application data\r\n"},
      {"ProgramData", "QuillanKnown\\machine.dat", "machine-wide data\r\n"},
      {"CommonFiles", "QuillanKnown\\shared.dat", "shared component, native\r\n"},
      {"CommonFilesX86", "QuillanKnown\\shared32.dat", "shared component, x86\r\n"},
      {"ProgramFiles", "QuillanKnownData\\data.dat", "program data, native\r\n"},
      {"ProgramFilesX86", "QuillanKnownData\\数据32.dat", "program data, x86\r\n"},
  };
  return files;
}

inline std::string ShellFolder(REFKNOWNFOLDERID id) {
  PWSTR wide = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide))) {
    path = Utf8(wide, wcslen(wide));
  }
  CoTaskMemFree(wide);
  return path;
}

inline bool Windows64() {
#if defined(_WIN64)
  return true;
#else
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

// The native Program Files folders of 64-bit Windows: the shell names them
// to a 64-bit program only; a 32-bit one has them in its environment.
inline std::string Native(REFKNOWNFOLDERID id, const char* variable) {
#if defined(_WIN64)
  (void)variable;
  return ShellFolder(id);
#else
  (void)id;
  const wchar_t* value = _wgetenv(Wide(variable).c_str());
  return value ? Utf8(value, wcslen(value)) : std::string();
#endif
}

// Where the token's folder is on this machine; empty when it has none
// (32-bit Windows has no x86 folders).
inline std::string FolderOf(const std::string& token) {
  const bool windows64 = Windows64();
  if (token == "AppData") return ShellFolder(FOLDERID_RoamingAppData);
  if (token == "LocalAppData") return ShellFolder(FOLDERID_LocalAppData);
  if (token == "ProgramData") return ShellFolder(FOLDERID_ProgramData);
  if (token == "CommonFiles") {
    return windows64 ? Native(FOLDERID_ProgramFilesCommonX64, "CommonProgramW6432")
                     : ShellFolder(FOLDERID_ProgramFilesCommon);
  }
  if (token == "ProgramFiles") {
    return windows64 ? Native(FOLDERID_ProgramFilesX64, "ProgramW6432")
                     : ShellFolder(FOLDERID_ProgramFiles);
  }
  if (!windows64) return std::string();
  if (token == "CommonFilesX86") return ShellFolder(FOLDERID_ProgramFilesCommonX86);
  if (token == "ProgramFilesX86") return ShellFolder(FOLDERID_ProgramFilesX86);
  return std::string();
}

inline std::string Join(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

inline bool ReadWhole(const std::string& path, std::string& text) {
  std::FILE* file = _wfopen(Wide(path).c_str(), L"rb");
  if (file == nullptr) return false;
  text.clear();
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return true;
}

inline bool WriteWhole(const std::string& path, const std::string& text,
                       const wchar_t* mode = L"wb") {
  std::FILE* file = _wfopen(Wide(path).c_str(), mode);
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace known
