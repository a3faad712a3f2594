// The captured system files: the builder copies each new system-folder
// file to KelpRegSystem32\System32 of the install directory, at its path
// below the system folder; the launcher copies that tree back into the
// system folder. Failures are passed over file by file and not reported.
#pragma once

#include <string>

class ContentWatchedDir {
 public:
  ContentWatchedDir() = default;
  virtual ~ContentWatchedDir() = default;

  // Builder side.
  void SetSystemFolder(const std::string& systemFolder);
  // Forms PackageFolder and creates its last level when it is missing.
  void SetDirectory(const std::string& installDir);
  // Copies a new file of the system folder (or of a subfolder) into the
  // package, overwriting a copy made earlier.
  void AddFile(const std::string& filePath);

  const std::string& SystemFolder() const { return systemFolder_; }
  const std::string& PackageFolder() const { return packageFolder_; }

 private:
  friend void RestoreSystemFiles(const std::string& launcherFolder);
  std::string systemFolder_;
  std::string packageFolder_;
};

// "\KelpRegSystem32\System32", appended to the install directory or the
// launcher folder (without trailing backslash).
extern const char kSystemFilesSuffix[];

// Launcher side: copies launcherFolder\KelpRegSystem32\System32 back into
// the system folder, overwriting what is there. A package folder too long
// for the narrow file functions restores nothing.
void RestoreSystemFiles(const std::string& launcherFolder);

// The walk below RestoreSystemFiles: every file under currentFolder (depth
// first) goes to the same relative place below systemFolder. Entries whose
// paths are too long for the narrow file functions are skipped.
void CopyTree(const std::string& systemFolder, const std::string& packageFolder,
              const std::string& currentFolder);
// Copies one package file to systemFolder + its path behind packageFolder.
// No folder is created: a file whose subfolder is missing stays behind.
void RestoreFile(const std::string& packageFolder, const std::string& filePath,
                 const std::string& systemFolder);
