// QuillanNoisySetup: a test installer that writes, besides its
// application's own keys, values and files, what real installers and the
// shell leave behind on the reference machine: Windows Installer
// registration (per machine and per user, with a LocalPackage that exists
// only there), an uninstall entry, an MRU value, and a file in the system
// folder's config folder.
//
//   QuillanNoisySetup INSTALL_DIR             install
//   QuillanNoisySetup /uninstall INSTALL_DIR  take the leaves away again
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "PathJoin.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// The packed code is the key name below each Installer Products, Features and UserData Products
// branch, and the value name under the component key; KeysToRemove builds the same paths from it,
// so both must change together.
const char kProduct[] = "E1B5A0C6D3F2A7B4C9D1E0F4A5B6C7D8";  // a packed product code
// The braced code names the uninstall key and is appended to the MsiExec command line stored as
// its UninstallString.
const char kProductCode[] = "{6C0A5B1E-2F3D-4B7A-9C1D-0E4F5A6B7C8D}";

// One registry value to write; WriteValue creates its key, with every missing key above it, before
// setting the value.
struct Value {
  HKEY root;
  std::string key;
  std::string name;  // empty: the default value
  // WriteValue treats REG_DWORD specially and writes every other type as REG_SZ.
  DWORD type;
  std::string text;  // REG_SZ text, or the DWORD in decimal
};

std::vector<Value> Values(const std::string& dir) {
  const std::string cv = "Software\\Microsoft\\Windows\\CurrentVersion\\";
  const std::string product = kProduct;
  return {
      // The application's own.
      {HKEY_CURRENT_USER, "Software\\QuillanNoisy", "InstallDir", REG_SZ, dir},
      {HKEY_CURRENT_USER, "Software\\QuillanNoisy\\Cache", "Entry", REG_DWORD, "1"},
      {HKEY_LOCAL_MACHINE, "Software\\QuillanNoisy", "Edition", REG_DWORD, "1"},
      // Windows Installer's registration.
      {HKEY_LOCAL_MACHINE, "Software\\Classes\\Installer\\Products\\" + product, "ProductName", REG_SZ,
       "Quillan Noisy"},
      {HKEY_LOCAL_MACHINE, "Software\\Classes\\Installer\\Products\\" + product + "\\SourceList",
       "PackageName", REG_SZ, "noisy.msi"},
      {HKEY_LOCAL_MACHINE, "Software\\Classes\\Installer\\Features\\" + product, "Complete", REG_SZ, ""},
      {HKEY_LOCAL_MACHINE,
       cv + "Installer\\UserData\\S-1-5-18\\Products\\" + product + "\\InstallProperties",
       "LocalPackage", REG_SZ, "C:\\Windows\\Installer\\5f3a2.msi"},
      {HKEY_LOCAL_MACHINE, cv + "Installer\\UserData\\S-1-5-18\\Components\\0A1B2C3D4E5F60718293A4B5C6D7E8F9",
       product, REG_SZ, CombinePath(dir, "NoisyApp.exe")},
      {HKEY_CURRENT_USER, "Software\\Microsoft\\Installer\\Products\\" + product, "ProductName", REG_SZ,
       "Quillan Noisy"},
      // The uninstall entry.
      {HKEY_LOCAL_MACHINE, cv + "Uninstall\\" + kProductCode, "DisplayName", REG_SZ, "Quillan Noisy"},
      {HKEY_LOCAL_MACHINE, cv + "Uninstall\\" + kProductCode, "UninstallString", REG_SZ,
       std::string("MsiExec.exe /X") + kProductCode},
      // The shell's history of the operator starting the installer.
      {HKEY_CURRENT_USER, cv + "Explorer\\RunMRU", "a", REG_SZ, "QuillanNoisySetup.exe\\1"},
      {HKEY_CURRENT_USER, cv + "Explorer\\RunMRU", "MRUList", REG_SZ, "a"},
  };
}

// Keys /uninstall deletes with everything below them.
std::vector<std::pair<HKEY, std::string>> KeysToRemove() {
  // These prefixes must match those in Values, because Uninstall deletes whole trees; deleting
  // RunMRU removes every value under it, not only the two that Values writes.
  const std::string cv = "Software\\Microsoft\\Windows\\CurrentVersion\\";
  const std::string product = kProduct;
  return {
      {HKEY_CURRENT_USER, "Software\\QuillanNoisy"},
      {HKEY_LOCAL_MACHINE, "Software\\QuillanNoisy"},
      {HKEY_LOCAL_MACHINE, "Software\\Classes\\Installer\\Products\\" + product},
      {HKEY_LOCAL_MACHINE, "Software\\Classes\\Installer\\Features\\" + product},
      {HKEY_LOCAL_MACHINE, cv + "Installer\\UserData\\S-1-5-18\\Products\\" + product},
      {HKEY_LOCAL_MACHINE, cv + "Installer\\UserData\\S-1-5-18\\Components\\0A1B2C3D4E5F60718293A4B5C6D7E8F9"},
      {HKEY_CURRENT_USER, "Software\\Microsoft\\Installer\\Products\\" + product},
      {HKEY_LOCAL_MACHINE, cv + "Uninstall\\" + kProductCode},
      {HKEY_CURRENT_USER, cv + "Explorer\\RunMRU"},
  };
}

// Files below the system folder.
const char* const kSystemFiles[] = {"QuillanNoisy.dll", "QuillanNoisy.log", "config\\QuillanNoisy.dat"};

// Returns false when the key cannot be created or opened, or the value cannot be set; Install then
// reports the key and the value's name.
bool WriteValue(const Value& value) {
  UniqueRegKey key;
  if (RegCreateKeyExW(value.root, Wide(value.key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      key.Put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  if (value.type == REG_DWORD) {
    // The text is read in base 10, so "1" stores 1; the end pointer is not checked, so text
    // without digits stores 0.
    const DWORD number = std::strtoul(value.text.c_str(), nullptr, 10);
    return RegSetValueExW(key.Get(), Wide(value.name).c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&number), sizeof number) == ERROR_SUCCESS;
  }
  // The byte count includes the terminating null: "noisy.msi" is 9 wide characters, so 10 × 2 = 20
  // bytes are stored.
  const std::wstring text = Wide(value.text);
  return RegSetValueExW(key.Get(), Wide(value.name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Creates any missing parent folders, then replaces or creates the file with no sharing; it
// succeeds only when every byte is written, and empty text yields an empty file.
bool WriteFileText(const std::string& path, const std::string& text) {
  CreateDirectoryChain(path);
  UniqueFile file(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

int Install(const std::string& dir) {
  // The application file holds only the two bytes "MZ"; the same path is also stored in the
  // component value.
  bool ok = WriteFileText(CombinePath(dir, "NoisyApp.exe"), "MZ");
  for (const Value& value : Values(dir)) {
    // A failure is reported and remembered, but the remaining values are still written, so one run
    // tries them all.
    if (!WriteValue(value)) {
      std::fprintf(stderr, "noisy setup: cannot write %s\\%s\n", value.key.c_str(), value.name.c_str());
      ok = false;
    }
  }
  for (const char* name : kSystemFiles) {
    // Each system file holds its own relative name as text; for config\QuillanNoisy.dat,
    // WriteFileText first creates the config folder.
    if (!WriteFileText(CombinePath(GetSystemFolder(), name), name)) {
      std::fprintf(stderr, "noisy setup: cannot write %s\n", name);
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

// Every failure is ignored and 0 is returned, so it can run on a machine that is partly installed
// or already cleaned; the install directory itself is left in place.
int Uninstall(const std::string& dir) {
  for (const auto& key : KeysToRemove()) RegDeleteTreeW(key.first, Wide(key.second).c_str());
  for (const char* name : kSystemFiles) DeleteFileW(WidePath(CombinePath(GetSystemFolder(), name)).c_str());
  DeleteFileW(WidePath(CombinePath(dir, "NoisyApp.exe")).c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The uninstall form needs exactly three arguments; any count other than these two forms prints
  // the usage line and exits 2, apart from Install's 1 on a failed write.
  if (argc == 3 && std::wcscmp(argv[1], L"/uninstall") == 0) {
    return Uninstall(Utf8(argv[2], wcslen(argv[2])));
  }
  if (argc == 2) return Install(Utf8(argv[1], wcslen(argv[1])));
  std::fprintf(stderr, "usage: QuillanNoisySetup [/uninstall] INSTALL_DIR\n");
  return 2;
}
