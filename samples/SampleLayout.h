// What the sample installer puts on a machine and what the sample
// application expects to find there: one table, so the two always agree.
// The install directory is the only thing that varies from machine to
// machine; values that name it are built from it. Texts are UTF-8, the
// data of the string types too (as content/RegistryStringData.h has it).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "MbcsText.h"
#include "WideText.h"

namespace sample {

constexpr const char kProductKey[] = "Software\\QuillanSample";
constexpr const char kSettingsKey[] = "Software\\QuillanSample\\Settings";
constexpr const char kPathsKey[] = "Software\\QuillanSample\\Paths";
constexpr const char kProgramName[] = "QuillanSample.exe";
constexpr const char kLibraryName[] = "QuillanSample.dll";
// Dropped into an existing subfolder of the system folder: the launcher
// restores files only into subfolders that exist on the target machine.
constexpr const char kHelperLibraryPath[] = "drivers\\QuillanSampleHelper.dll";
constexpr const char kDataFile[] = "data\\welcome.txt";
constexpr const char kDataText[] = "Welcome to the Quillan sample.\r\n";
// UTF-8 with its byte-order mark: it names values and folders in every
// character.
constexpr const char kReportName[] = "QuillanSample-report.txt";
// A setting the application changes on every start (REG_DWORD in
// kSettingsKey): how often it has run. With a tracked launch it travels
// with the package folder from machine to machine.
constexpr const char kRunCountValue[] = "RunCount";
// Exported by QuillanSample.dll; returns kGreeting.
constexpr const char kGreetingFunction[] = "QuillanSampleGreeting";
constexpr const char kGreeting[] = "hello from the system folder";

struct SampleValue {
  HKEY root;
  const char* keyPath;
  const char* name;  // empty: the key's default value
  DWORD type;
  std::string data;  // exact bytes as stored (the string types in UTF-8)
  // Written by the finishing half of the installer (the child process in
  // the /child variant).
  bool late;
  // Paths the data names, as it spells them: each must name a file or
  // folder the installer put into the install directory.
  std::vector<std::string> names;
  // False for data that names a place outside the install directory,
  // which a relocated application cannot predict: only its type is
  // checked (the end-to-end test reads it through QuillanCli show).
  bool predictable;
  // Compared byte for byte, letter case included, and reported as a text
  // that arrived exactly: one outside every code page.
  bool exact = false;
};

inline std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

inline std::string Dword(DWORD value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Every backslash of text replaced by with, stepping whole characters.
inline std::string ReplaceBackslashes(const std::string& text, const char* with) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = mbcs::CharLength(text, pos);
    if (length == 1 && text[pos] == '\\') {
      out += with;
    } else {
      out.append(text, pos, length);
    }
    pos += length;
  }
  return out;
}

// The ways installers spell one folder in string values. A drive root is
// spelled without its backslash (C:), so that a separator and a name can
// follow any of them.
struct FolderSpellings {
  std::string named;      // C:\Program Files\Sample
  std::string shortForm;  // C:\PROGRA~1\Sample, as the system shortens it
  std::string slashes;    // C:/Program Files/Sample
  std::string doubled;    // C:\\Program Files\\Sample
};

inline FolderSpellings SpellingsOf(std::string folder) {
  mbcs::TrimTrailingBackslashes(folder);
  FolderSpellings spellings;
  spellings.named = folder;
  wchar_t shortForm[MAX_PATH] = {};
  const DWORD length = GetShortPathNameW(WidePath(folder + "\\").c_str(), shortForm, MAX_PATH);
  spellings.shortForm = length > 0 && length < MAX_PATH ? Utf8(shortForm, length) : folder;
  mbcs::TrimTrailingBackslashes(spellings.shortForm);
  spellings.slashes = ReplaceBackslashes(folder, "/");
  spellings.doubled = ReplaceBackslashes(folder, "\\\\");
  return spellings;
}

// Every value the installer writes, for an install directory given
// without trailing backslash (a drive root keeps its one backslash). Values
// that name the folder are built from its spellings in the running system,
// so the installer and the relocated application agree on them.
inline std::vector<SampleValue> SampleValues(const std::string& installDir) {
  const FolderSpellings dir = SpellingsOf(installDir);
  const std::string program = dir.named + "\\" + kProgramName;
  const std::string data = dir.named + "\\" + kDataFile;
  const std::string shortProgram = dir.shortForm + "\\" + kProgramName;
  const std::string slashData = dir.slashes + "/" + ReplaceBackslashes(kDataFile, "/");
  const std::string doubledProgram = dir.doubled + "\\\\" + kProgramName;
  const std::string shortData = dir.shortForm + "\\" + kDataFile;
  const std::string slashFolder = dir.slashes + "/data";
  const char* paths = kPathsKey;
  return {
      {HKEY_CURRENT_USER, kProductKey, "", REG_SZ, Sz("Quillan Sample"), false, {}, true},
      {HKEY_CURRENT_USER, kProductKey, "InstallDir", REG_SZ, Sz(installDir), false, {installDir},
       true},
      {HKEY_CURRENT_USER, kProductKey, "DataFolder", REG_EXPAND_SZ,
       Sz("%APPDATA%\\QuillanSample"), false, {}, true},
      {HKEY_CURRENT_USER, kProductKey, "Version", REG_DWORD, Dword(0x00010203), false, {}, true},
      {HKEY_CURRENT_USER, kProductKey, "Signature", REG_BINARY,
       std::string("Qu\0\xFF\\\x80", 6), false, {}, true},
      {HKEY_CURRENT_USER, kProductKey, "Plugins", REG_MULTI_SZ,
       std::string("alpha\0beta \"two\"\0\0", 18), false, {}, true},
      {HKEY_CURRENT_USER, kSettingsKey, "Language", REG_SZ, Sz("简体中文"), false, {}, true},
      {HKEY_CURRENT_USER, kSettingsKey, "Title", REG_SZ, Sz("Acc® Viewer™ 한국어 😀"), false, {}, true,
       true},
      // The install directory in every spelling and string type.
      {HKEY_CURRENT_USER, paths, "CommandLine", REG_SZ,
       Sz("\"" + program + "\" /data=\"" + data + "\""), false, {program, data}, true},
      {HKEY_CURRENT_USER, paths, "SearchPath", REG_SZ, Sz(dir.named + ";" + dir.named + "\\data"),
       false, {dir.named + "\\data"}, true},
      {HKEY_CURRENT_USER, paths, "ShortProgram", REG_SZ, Sz(shortProgram), false, {shortProgram},
       true},
      {HKEY_CURRENT_USER, paths, "SlashData", REG_SZ, Sz(slashData), false, {slashData}, true},
      {HKEY_CURRENT_USER, paths, "DoubledProgram", REG_SZ, Sz(doubledProgram), false,
       {doubledProgram}, true},
      {HKEY_CURRENT_USER, paths, "ExpandData", REG_EXPAND_SZ, Sz(data), false, {data}, true},
      {HKEY_CURRENT_USER, paths, "Modules", REG_MULTI_SZ,
       program + '\0' + shortData + '\0' + slashFolder + '\0' + "plain" + '\0' + '\0', false,
       {program, shortData, slashFolder}, true},
      // Texts that only look like the folder stay as they are.
      {HKEY_CURRENT_USER, paths, "Mode", REG_SZ, Sz("Record:on"), false, {}, true},
      {HKEY_CURRENT_USER, paths, "Sibling", REG_SZ, Sz(dir.named + "Backup\\old.txt"), false, {},
       false},
      // Empty values: present, with their type.
      {HKEY_CURRENT_USER, paths, "Flag", REG_SZ, "", false, {}, true},
      {HKEY_CURRENT_USER, paths, "EmptyText", REG_SZ, Sz(""), false, {}, true},
      {HKEY_CURRENT_USER, paths, "Marker", REG_BINARY, "", false, {}, true},
      {HKEY_LOCAL_MACHINE, kProductKey, "Program", REG_SZ, Sz(program), true, {program}, true},
      {HKEY_LOCAL_MACHINE, kProductKey, "Edition", REG_DWORD, Dword(2), true, {}, true},
  };
}

}  // namespace sample
