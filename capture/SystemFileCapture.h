// The captured system files, builder side: each new file below a system
// folder is copied into the package's folder for it (KelpRegSystem32\System32
// or KelpRegSystem32\SysWOW64), at its path below the system folder.
#pragma once

#include <string>

#include "PackageLayout.h"

class ContentWatchedDir {
 public:
  ContentWatchedDir() = default;
  virtual ~ContentWatchedDir() = default;

  void SetSystemFolder(const std::string& systemFolder);
  // Forms PackageFolder below the install directory: packageSubfolder is
  // one of the package layout's system-file folders.
  void SetDirectory(const std::string& installDir,
                    const char* packageSubfolder = package::kSystemFilesFolder);
  // Copies a new file of the system folder (or of a subfolder) into the
  // package, overwriting a copy made earlier. False when it could not be
  // copied (a path outside the system folder is not ours: true).
  bool AddFile(const std::string& filePath);

  const std::string& SystemFolder() const { return systemFolder_; }
  const std::string& PackageFolder() const { return packageFolder_; }

 private:
  std::string systemFolder_;
  std::string packageFolder_;
};
