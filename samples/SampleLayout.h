// What the sample installer puts on a machine and what the sample
// application expects to find there: one table, so the two always agree.
// The install directory is the only thing that varies from machine to
// machine; values that name it are built from it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sample {

constexpr const char kProductKey[] = "Software\\QuillanSample";
constexpr const char kSettingsKey[] = "Software\\QuillanSample\\Settings";
constexpr const char kProgramName[] = "QuillanSample.exe";
constexpr const char kLibraryName[] = "QuillanSample.dll";
// Dropped into an existing subfolder of the system folder: the launcher
// restores files only into subfolders that exist on the target machine.
constexpr const char kHelperLibraryPath[] = "drivers\\QuillanSampleHelper.dll";
constexpr const char kDataFile[] = "data\\welcome.txt";
constexpr const char kDataText[] = "Welcome to the Quillan sample.\r\n";
constexpr const char kReportName[] = "QuillanSample-report.txt";
// Exported by QuillanSample.dll; returns kGreeting.
constexpr const char kGreetingFunction[] = "QuillanSampleGreeting";
constexpr const char kGreeting[] = "hello from the system folder";

struct SampleValue {
  HKEY root;
  const char* keyPath;
  const char* name;  // empty: the key's default value
  DWORD type;
  std::string data;  // exact bytes as stored
  // Written by the finishing half of the installer (the child process in
  // the /child variant).
  bool late;
};

inline std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

inline std::string Dword(DWORD value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Every value the installer writes, for an install directory given
// without trailing backslash (a drive root keeps its one backslash).
inline std::vector<SampleValue> SampleValues(const std::string& installDir) {
  std::string program = installDir;
  if (program.empty() || program.back() != '\\') program += '\\';
  program += kProgramName;
  return {
      {HKEY_CURRENT_USER, kProductKey, "", REG_SZ, Sz("Quillan Sample"), false},
      {HKEY_CURRENT_USER, kProductKey, "InstallDir", REG_SZ, Sz(installDir), false},
      {HKEY_CURRENT_USER, kProductKey, "DataFolder", REG_EXPAND_SZ,
       Sz("%APPDATA%\\QuillanSample"), false},
      {HKEY_CURRENT_USER, kProductKey, "Version", REG_DWORD, Dword(0x00010203), false},
      {HKEY_CURRENT_USER, kProductKey, "Signature", REG_BINARY,
       std::string("Qu\0\xFF\\\x80", 6), false},
      {HKEY_CURRENT_USER, kProductKey, "Plugins", REG_MULTI_SZ,
       std::string("alpha\0beta \"two\"\0\0", 18), false},
      {HKEY_CURRENT_USER, kSettingsKey, "Language", REG_SZ, Sz("简体中文"), false},
      {HKEY_LOCAL_MACHINE, kProductKey, "Program", REG_SZ, Sz(program), true},
      {HKEY_LOCAL_MACHINE, kProductKey, "Edition", REG_DWORD, Dword(2), true},
  };
}

}  // namespace sample
