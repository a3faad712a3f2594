#include "KnownFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>

#include "FileSystem.h"
#include "MbcsText.h"

namespace {

// The narrow spelling of a wide path; empty when the code page cannot
// spell it (the narrow file functions could not reach it).
std::string Narrow(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0,
                                         nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string narrow(static_cast<std::size_t>(length), '\0');
  BOOL lossy = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, &narrow[0], length, nullptr, &lossy);
  if (lossy) return std::string();
  narrow.resize(static_cast<std::size_t>(length - 1));
  return narrow;
}

std::string ShellFolder(REFKNOWNFOLDERID id) {
  PWSTR wide = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide))) {
    path = Narrow(wide);
  }
  CoTaskMemFree(wide);
  return path;
}

// The 64-bit folders of 64-bit Windows: the shell answers a 64-bit program
// directly, and gives a 32-bit one the x86 folder instead.
std::string NativeProgramFiles(REFKNOWNFOLDERID shellId, const char* environmentName) {
#if defined(_WIN64)
  (void)environmentName;
  return ShellFolder(shellId);
#else
  (void)shellId;
  const char* value = IsWindows64Bit() ? std::getenv(environmentName) : nullptr;
  return value ? std::string(value) : std::string();
#endif
}

std::string PathOf(const std::string& token) {
  const bool windows64 = IsWindows64Bit();
  if (token == "AppData") return ShellFolder(FOLDERID_RoamingAppData);
  if (token == "LocalAppData") return ShellFolder(FOLDERID_LocalAppData);
  if (token == "ProgramData") return ShellFolder(FOLDERID_ProgramData);
  if (token == "CommonFiles") {
    return windows64 ? NativeProgramFiles(FOLDERID_ProgramFilesCommonX64, "CommonProgramW6432")
                     : ShellFolder(FOLDERID_ProgramFilesCommon);
  }
  // On 32-bit Windows the shell gives the one Program Files for the x86
  // folders: 32-bit programs find their files there.
  if (token == "CommonFilesX86") return ShellFolder(FOLDERID_ProgramFilesCommonX86);
  if (token == "ProgramFiles") {
    return windows64 ? NativeProgramFiles(FOLDERID_ProgramFilesX64, "ProgramW6432")
                     : ShellFolder(FOLDERID_ProgramFiles);
  }
  if (token == "ProgramFilesX86") return ShellFolder(FOLDERID_ProgramFilesX86);
  return std::string();
}

}  // namespace

std::string KnownFolderPath(const std::string& token) {
  std::string path = PathOf(token);
  mbcs::TrimTrailingBackslashes(path);
  if (path.size() >= MAX_PATH) return std::string();
  return path;
}

std::string KnownFolderRestorePath(const std::string& token, bool madeOn64BitWindows) {
  if (!madeOn64BitWindows) {
    std::string path;
    if (token == "ProgramFiles") path = ShellFolder(FOLDERID_ProgramFiles);
    if (token == "CommonFiles") path = ShellFolder(FOLDERID_ProgramFilesCommon);
    if (!path.empty()) {
      mbcs::TrimTrailingBackslashes(path);
      return path.size() < MAX_PATH ? path : std::string();
    }
  }
  return KnownFolderPath(token);
}

std::vector<KnownFolder> KnownFolders() {
  std::vector<KnownFolder> folders;
  for (const char* token : KnownFolderTokens()) {
    std::string path = KnownFolderPath(token);
    if (path.empty()) continue;
    bool taken = false;
    for (const KnownFolder& earlier : folders) {
      taken = taken || mbcs::CompareNoCase(earlier.Path, path) == 0;
    }
    if (!taken) folders.push_back({token, std::move(path)});
  }
  return folders;
}
