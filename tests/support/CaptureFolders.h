// A fake system folder and an install directory side by side, for the
// tests of the system-file copies on both sides of a package: the
// builder's capture into it and the launcher's walk back out.
#pragma once

#include <windows.h>

#include <string>

#include "FileSystem.h"
#include "TempFolder.h"

struct CaptureFolders {
  TempFolder temp{"sysfiles"};
  std::string system = temp.Path() + "\\Windows\\System32";
  std::string install = temp.Path() + "\\App Dir";
  std::string package = install + "\\KelpRegSystem32\\System32";
  CaptureFolders() {
    CreateDirectoryChain(system + "\\drivers\\");
    CreateDirectoryChain(install + "\\");
  }
};
