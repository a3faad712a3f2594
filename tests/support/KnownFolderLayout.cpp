/*
 * Pins the expected path of each known-folder token from the system drive, the user name and the
 * Windows bitness, without asking the shell. StandardKnownFolders walks the token list in order
 * and pairs each token with StandardKnownFolder's path, leaving out the x86 tokens on 32-bit
 * Windows.
 */
#include "KnownFolderLayout.h"

#include <windows.h>

#include "WideText.h"

namespace {

// This order is the order StandardKnownFolders returns; a token without a branch in
// StandardKnownFolder would map to an empty path.
const char* const kTokens[] = {"AppData",        "LocalAppData", "ProgramData",    "CommonFiles",
                               "CommonFilesX86", "ProgramFiles", "ProgramFilesX86", "Fonts"};

bool Windows64() {
  BOOL wow64 = FALSE;
  // A 32-bit process is on 64-bit Windows only when it runs under WOW64; a failing IsWow64Process
  // counts as 32-bit.
  return sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
}

std::string SystemDrive() {
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  return Utf8(windows, 2);  // "C:"
}

std::string ProfileFolder() {
  wchar_t user[256 + 1] = {};
  DWORD length = 256 + 1;
  GetUserNameW(user, &length);
  return SystemDrive() + "\\users\\" + Utf8(user);
}

}  // namespace

std::string StandardKnownFolder(const std::string& token) {
  const std::string drive = SystemDrive();
  const std::string x86 = drive + (Windows64() ? "\\Program Files (x86)" : "\\Program Files");
  if (token == "AppData") return ProfileFolder() + "\\AppData\\Roaming";
  if (token == "LocalAppData") return ProfileFolder() + "\\AppData\\Local";
  if (token == "ProgramData") return drive + "\\ProgramData";
  if (token == "CommonFiles") return drive + "\\Program Files\\Common Files";
  if (token == "CommonFilesX86") return x86 + "\\Common Files";
  if (token == "ProgramFiles") return drive + "\\Program Files";
  if (token == "ProgramFilesX86") return x86;
  if (token == "Fonts") return drive + "\\windows\\Fonts";
  return std::string();
}

std::vector<KnownFolderPlace> StandardKnownFolders() {
  std::vector<KnownFolderPlace> places;
  for (const char* token : kTokens) {
    if (!Windows64() && std::string(token).find("X86") != std::string::npos) continue;
    places.push_back({token, StandardKnownFolder(token)});
  }
  return places;
}
