// The captured files, builder side: each new file below a watched folder
// (a system folder, or a known folder) is copied into the package's folder
// for it (KelpRegSystem32\System32, KelpRegSystem32\SysWOW64 or
// KelpRegSystem32\<token>), at its path below the watched folder.
#pragma once

#include <string>

#include "PackageLayout.h"

class ContentWatchedDir {
 public:
  ContentWatchedDir() = default;
  virtual ~ContentWatchedDir() = default;

  void SetWatchedFolder(const std::string& folder);
  // Forms PackageFolder below the install directory: packageSubfolder is
  // one of the package layout's captured-file folders.
  void SetDirectory(const std::string& installDir,
                    const std::string& packageSubfolder = package::kSystemFilesFolder);
  // Copies a new file of the watched folder (or of a subfolder) into the
  // package, making its folders and overwriting a copy made earlier.
  // False when it could not be copied (a path outside the watched folder
  // is not ours: true).
  bool AddFile(const std::string& filePath);

  const std::string& WatchedFolder() const { return watchedFolder_; }
  const std::string& PackageFolder() const { return packageFolder_; }

 private:
  std::string watchedFolder_;
  std::string packageFolder_;
};
