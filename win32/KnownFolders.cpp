/*
 * Maps each folder token to its path on this machine through the shell's known-folder lookup, or
 * through an environment variable for a 32-bit build on 64-bit Windows. PathOf picks the source by
 * token and by the Windows bitness. KnownFolderPath strips trailing backslashes from its result.
 * KnownFolderRestorePath swaps in other folders for two tokens of packages made on 32-bit Windows.
 * KnownFolders walks KnownFolderTokens in order and keeps one token for each distinct path.
 */
#include "KnownFolders.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "FileSystem.h"
#include "MbcsText.h"
#include "WideText.h"

namespace {

// KF_FLAG_DONT_VERIFY returns the path without checking or creating the folder; a failed lookup
// gives an empty string. CoTaskMemFree runs on both paths, and a null pointer is a no-op for it.
std::string ShellFolder(REFKNOWNFOLDERID id) {
  PWSTR wide = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide))) {
    path = Utf8(wide);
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
  // A 32-bit build cannot ask the shell for the 64-bit folders, so it reads the environment
  // variable, and only on 64-bit Windows; elsewhere the result is empty.
  return IsWindows64Bit() ? EnvironmentVariable(environmentName) : std::string();
#endif
}

std::string PathOf(const std::string& token) {
  // windows64 chooses between the native and the plain folder for CommonFiles and ProgramFiles
  // only.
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
  if (token == kFontsToken) return ShellFolder(FOLDERID_Fonts);
  // An unknown token yields an empty path, which KnownFolders passes over.
  return std::string();
}

}  // namespace

std::string KnownFolderPath(const std::string& token) {
  std::string path = PathOf(token);
  mbcs::TrimTrailingBackslashes(path);
  return path;
}

// Example: a package made on 32-bit Windows, restored by a 32-bit build on 64-bit Windows, with
// token ProgramFiles: FOLDERID_ProgramFiles answers with the x86 folder for that process. Every
// other token, and every package made on 64-bit Windows, falls through to KnownFolderPath.
std::string KnownFolderRestorePath(const std::string& token, bool madeOn64BitWindows) {
  if (!madeOn64BitWindows) {
    std::string path;
    if (token == "ProgramFiles") path = ShellFolder(FOLDERID_ProgramFiles);
    if (token == "CommonFiles") path = ShellFolder(FOLDERID_ProgramFilesCommon);
    if (!path.empty()) {
      mbcs::TrimTrailingBackslashes(path);
      return path;
    }
  }
  return KnownFolderPath(token);
}

std::vector<KnownFolder> KnownFolders() {
  std::vector<KnownFolder> folders;
  for (const char* token : KnownFolderTokens()) {
    std::string path = KnownFolderPath(token);
    if (path.empty()) continue;
    // Paths are compared case-insensitively, and the earlier token keeps its place. On 32-bit
    // Windows, ProgramFilesX86 resolves to the same path as ProgramFiles, so the token that comes
    // later in KnownFolderTokens is dropped.
    bool taken = false;
    for (const KnownFolder& earlier : folders) {
      taken = taken || mbcs::CompareNoCase(earlier.Path, path) == 0;
    }
    if (!taken) folders.push_back({token, std::move(path)});
  }
  return folders;
}
