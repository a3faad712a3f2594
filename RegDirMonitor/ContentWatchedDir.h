// The captured system files: the builder copies each new system-folder
// file to KelpRegSystem32\System32 of the install directory; the launcher
// copies that tree back into the system folder.
#pragma once

#include <string>

class ContentWatchedDir {
 public:
  ContentWatchedDir() = default;
  virtual ~ContentWatchedDir() = default;

  // Builder side.
  void SetSystemFolder(const std::string& systemFolder);
  void SetDirectory(const std::string& installDir);
  void AddFile(const std::string& filePath);

  const std::string& SystemFolder() const { return systemFolder_; }
  const std::string& PackageFolder() const { return packageFolder_; }

 private:
  friend void RestoreSystemFiles(const std::string& launcherFolder);
  std::string systemFolder_;
  std::string packageFolder_;
};

// Launcher side: copies launcherFolder\KelpRegSystem32\System32 back into
// the system folder.
void RestoreSystemFiles(const std::string& launcherFolder);
