// The registry content file KelpReg.fcr: the captured keys and values, in
// the order they were added, and the file that carries them from the
// builder to the launcher.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ContentReg.h"
#include "UniqueHandle.h"

class ContentRegFile {
 public:
  ContentRegFile();
  virtual ~ContentRegFile();
  ContentRegFile(const ContentRegFile&) = delete;
  ContentRegFile& operator=(const ContentRegFile&) = delete;

  // Builder side. SetDirectory takes the install directory and creates the
  // folders KelpRegSystem32\Registry below it.
  void SetDirectory(const std::string& installDir);
  // Safe to call from several threads at once; each add is exclusive.
  bool AddRegKey(HKEY root, const std::string& keyPath);
  bool AddRegValue(HKEY root, const std::string& keyPath, const std::string& valueName);
  std::size_t GetWriteSize() const;
  bool Write(unsigned char* buffer, std::size_t size) const;
  bool Save();

  // Launcher side.
  void SetRestoreDirectory(const std::string& launcherFolder);
  bool Load();
  bool Read(const unsigned char* buffer, std::size_t size);
  bool Apply();

  const std::string& Directory() const { return directory_; }
  const std::string& RegistryFolder() const { return registryFolder_; }
  const std::string& FilePath() const { return filePath_; }
  const std::vector<std::unique_ptr<ContentReg>>& Records() const { return records_; }

 private:
  std::string directory_;
  std::string registryFolder_;
  std::string filePath_;
  std::vector<std::unique_ptr<ContentReg>> records_;
  CriticalSection lock_;
};
