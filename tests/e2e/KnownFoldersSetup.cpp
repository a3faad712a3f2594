// QuillanKnownSetup: a test installer whose application keeps files in the
// known folders (KnownFoldersLayout.h): its settings in the roaming
// application data, data of its own in the local and machine-wide
// application data, shared components in both Common Files folders and a
// second folder in each Program Files. Like real installers it also
// leaves noise behind: a file in the temp folder (and in %LOCALAPPDATA%\Temp,
// Windows' usual one) and one in a Cache folder.
//
//   QuillanKnownSetup INSTALL_DIR
//
// Copies QuillanKnownApp.exe from its own folder into INSTALL_DIR. Prints
// each file it wrote; exits 1 when anything could not be written. A
// folder the machine does not have is skipped.
#include <windows.h>

#include <cstdio>
#include <string>

#include "FileSystem.h"
#include "KnownFoldersLayout.h"
#include "MbcsText.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
  CreateDirectoryChain(path);
  const bool written = known::WriteWhole(path, text);
  std::printf("%s %s\n", written ? "wrote" : "FAILED", path.c_str());
  return written;
}

std::string TempFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  std::string path = Utf8(folder, length <= MAX_PATH ? length : 0);
  mbcs::TrimTrailingBackslashes(path);
  return path;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: QuillanKnownSetup INSTALL_DIR\n", stderr);
    return 2;
  }
  std::string dir = Utf8(argv[1], wcslen(argv[1]));
  mbcs::TrimTrailingBackslashes(dir);
  bool ok = true;

  std::string own = GetModulePath();
  own.resize(mbcs::FindLastBackslash(own));
  CreateDirectoryChain(known::Join(dir, known::kProgramName));
  if (!CopyFileW(WidePath(known::Join(own, known::kProgramName)).c_str(),
                 WidePath(known::Join(dir, known::kProgramName)).c_str(), FALSE)) {
    std::printf("FAILED copying %s into %s\n", known::kProgramName, dir.c_str());
    ok = false;
  }

  for (const known::KnownFile& file : known::Files()) {
    const std::string folder = known::FolderOf(file.token);
    if (folder.empty()) {
      std::printf("skipped %s: no such folder here\n", file.token);
      continue;
    }
    ok = Write(known::Join(folder, file.path), file.text) && ok;
  }

  // The temp folder, and Windows' usual one below the local application
  // data, where Wine's is not.
  ok = Write(known::Join(TempFolder(), known::kTempNoiseName), "temporary\r\n") && ok;
  ok = Write(known::Join(known::FolderOf("LocalAppData"), std::string("Temp\\") + known::kTempNoiseName),
             "temporary\r\n") && ok;
  ok = Write(known::Join(known::FolderOf("LocalAppData"), known::kCacheNoisePath), "cached\r\n") && ok;
  return ok ? 0 : 1;
}
