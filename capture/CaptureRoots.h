// Where a capture looks: the registry roots and the folders it watches,
// and those of this machine and user (ProductionCaptureRoots).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A known folder a capture watches: its token (KnownFolderTokens.h) names
// the package folder its files go to and the exclusion rules' tree.
struct CaptureFolder {
  std::string Token;
  std::string Path;
};

// A key whose values are environment variables (content/EnvironmentDelta.h).
struct EnvironmentKeyPlace {
  HKEY Root;
  std::string Path;
};

// Where a capture looks: a recursive registry watch per root, and the
// folders. An empty folder is not listed. A folder inside another watched
// one is left to its own watcher, and the install directory (the package
// itself) to none; a watched folder is walked whole wherever the install
// directory and the capturing program lie.
struct CaptureRoots {
  HKEY UserRoot = HKEY_CURRENT_USER;
  std::string UserKey;
  HKEY MachineRoot = HKEY_LOCAL_MACHINE;
  std::string MachineKey;
  std::string SystemFolder;       // -> KelpRegSystem32\System32
  std::string Wow64SystemFolder;  // -> KelpRegSystem32\SysWOW64
  std::vector<CaptureFolder> KnownFolders;  // -> KelpRegSystem32\<token>
  // Read whole at each scan and compared into Navolet.ini's [Environment]
  // lines, never into the content file, even inside a watched key: the
  // machine's key first, then the user's, the order Windows joins Path in.
  std::vector<EnvironmentKeyPlace> EnvironmentKeys;
  // The capturing programs (full paths): their daily log files
  // (DailyLog.h), which they write while the scans run, never go into the
  // package. Only those files: the folders that hold the programs are
  // walked like any other, since a program dropped at a drive root or in
  // the profile folder sits above every watched folder.
  std::vector<std::string> LoggingPrograms;
};

// What every real capture watches, and nothing else:
// HKEY_CURRENT_USER\Software and HKEY_LOCAL_MACHINE\Software with all their
// subkeys, the native system folder (System32 as 64-bit programs see it,
// reached through Sysnative by the 32-bit build), on 64-bit Windows the
// 32-bit system folder (SysWOW64), and every known folder this machine
// and user have (KnownFolders.h); this program's log stays out. The
// environment of HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session
// Manager\Environment and HKEY_CURRENT_USER\Environment.
CaptureRoots ProductionCaptureRoots();
