// QuillanSampleSetup: installs the sample application the way a real setup
// program does: the application's files into the install directory, keys
// and values below HKEY_CURRENT_USER\Software and HKEY_LOCAL_MACHINE\Software,
// and two libraries into the system folder.
//
//   QuillanSampleSetup [/child] INSTALL_DIR   install
//   QuillanSampleSetup /uninstall INSTALL_DIR  take it all away again
//
// /child makes the setup behave like installers that hand the rest of the
// work to a process of their own and exit first: the child waits a moment
// and then writes the HKEY_LOCAL_MACHINE values and the system libraries.
#include <windows.h>

#include <cstdio>
#include <cstring>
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

constexpr DWORD kChildDelayMs = 2000;

std::string SetupFolder() {
  std::string path = GetModulePath();
  const std::size_t slash = mbcs::FindLastBackslash(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The install directory without trailing backslash; a drive root keeps
// its one backslash (C:\).
std::string NormalisedInstallDir(std::string dir) {
  mbcs::TrimWhiteSpace(dir);
  mbcs::TrimTrailingBackslashes(dir);
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  return dir;
}

bool WriteValue(const sample::SampleValue& value) {
  UniqueRegKey key;
  if (RegCreateKeyExW(value.root, Wide(value.keyPath).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
    std::fprintf(stderr, "setup: cannot create %s\n", value.keyPath);
    return false;
  }
  const std::vector<unsigned char> data =
      DataForRegistry(value.type, std::vector<unsigned char>(value.data.begin(), value.data.end()));
  return RegSetValueExW(key.Get(), Wide(value.name).c_str(), 0, value.type, data.data(),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool WriteValues(const std::string& installDir, bool late) {
  bool ok = true;
  for (const auto& value : sample::SampleValues(installDir)) {
    if (value.late == late && !WriteValue(value)) ok = false;
  }
  return ok;
}

bool CopyInto(const std::string& source, const std::string& destination) {
  CreateDirectoryChain(destination);
  if (CopyFileW(WidePath(source).c_str(), WidePath(destination).c_str(), FALSE)) return true;
  std::fprintf(stderr, "setup: cannot copy %s to %s (error %lu)\n", source.c_str(),
               destination.c_str(), GetLastError());
  return false;
}

bool InstallFiles(const std::string& installDir) {
  const std::string data = CombinePath(installDir, sample::kDataFile);
  CreateDirectoryChain(data);
  UniqueFile file(CreateFileW(WidePath(data).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(std::strlen(sample::kDataText));
  const bool dataWritten =
      file && WriteFile(file.Get(), sample::kDataText, size, &written, nullptr) && written == size;
  return CopyInto(CombinePath(SetupFolder(), sample::kProgramName),
                  CombinePath(installDir, sample::kProgramName)) &&
         dataWritten;
}

bool InstallSystemLibraries() {
  const std::string library = CombinePath(SetupFolder(), sample::kLibraryName);
  const std::string system = GetSystemFolder();
  return CopyInto(library, CombinePath(system, sample::kLibraryName)) &&
         CopyInto(library, CombinePath(system, sample::kHelperLibraryPath));
}

bool Finish(const std::string& installDir) {
  const bool values = WriteValues(installDir, true);
  return InstallSystemLibraries() && values;
}

// Starts this program again with /finish and does not wait for it.
bool StartFinishingChild(const std::string& installDir) {
  std::wstring commandLine = Wide("\"" + GetModulePath() + "\" /finish \"" + installDir + "\"");
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "setup: cannot start the finishing process (error %lu)\n",
                 GetLastError());
    return false;
  }
  UniqueKernelHandle thread(process.hThread), child(process.hProcess);
  return true;
}

void Uninstall(const std::string& installDir) {
  const std::wstring productKey = Wide(sample::kProductKey);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegDeleteTreeW(root, productKey.c_str());
    RegDeleteKeyW(root, productKey.c_str());
  }
  const std::string system = GetSystemFolder();
  for (const std::string& file :
       {CombinePath(system, sample::kLibraryName), CombinePath(system, sample::kHelperLibraryPath),
        CombinePath(installDir, sample::kProgramName), CombinePath(installDir, sample::kDataFile)}) {
    DeleteFileW(WidePath(file).c_str());
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: QuillanSampleSetup [/child] INSTALL_DIR\n"
               "       QuillanSampleSetup /uninstall INSTALL_DIR\n");
  return 2;
}

}  // namespace

// wmain (linked with -municode): an install directory in any characters.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) return Usage();
  const std::string mode = argc == 3 ? Utf8(argv[1]) : "";
  const std::string installDir = NormalisedInstallDir(Utf8(argv[argc - 1]));
  if (installDir.empty()) return Usage();

  if (mode == "/uninstall") {
    Uninstall(installDir);
    return 0;
  }
  if (mode == "/finish") {
    Sleep(kChildDelayMs);
    return Finish(installDir) ? 0 : 1;
  }
  if (!mode.empty() && mode != "/child") return Usage();

  if (!InstallFiles(installDir) || !WriteValues(installDir, false)) return 1;
  if (mode == "/child") return StartFinishingChild(installDir) ? 0 : 1;
  return Finish(installDir) ? 0 : 1;
}
