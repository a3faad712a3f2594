// The registry content file KelpReg.fcr: the captured keys and values, in
// the order they were added, and the file that carries them from the
// builder to the launcher.
//
// The format half (GetWriteSize, Write, Read, SetRestoreDirectory) is
// portable and lives in ContentRegFile.cpp; the registry and file work
// (SetDirectory, the adds, Save, Load, Apply) in ContentRegFileWin32.cpp.
//
// File layout, 32-bit little-endian numbers, no header beyond the count:
//   count, then per record: Kind, RootKey, L1, SubKey[L1], L2,
//   ValueName[L2], ValueType, L3, Data[L3].
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ContentReg.h"
#include "ContentRootKey.h"

class ContentRegFile {
 public:
  ContentRegFile() = default;
  virtual ~ContentRegFile() = default;
  ContentRegFile(const ContentRegFile&) = delete;
  ContentRegFile& operator=(const ContentRegFile&) = delete;

  // Builder side. SetDirectory takes the install directory and creates the
  // folders KelpRegSystem32\Registry below it.
  void SetDirectory(const std::string& installDir);
  // Safe to call from several threads at once; each add is exclusive and
  // appends whole.
  bool AddRegKey(HKEY root, const std::string& keyPath);
  bool AddRegValue(HKEY root, const std::string& keyPath, const std::string& valueName);
  // Run these only after every add has returned.
  std::size_t GetWriteSize() const;
  bool Write(unsigned char* buffer, std::size_t size) const;
  // Writes a temporary file beside KelpReg.fcr and moves it over the old
  // one, so a failed save never leaves a truncated content file behind.
  bool Save();

  // Launcher side.
  void SetRestoreDirectory(const std::string& launcherFolder);
  bool Load();
  // Parses a whole file image; on damage keeps the complete records before it.
  bool Read(const unsigned char* buffer, std::size_t size);
  // Writes every record (a key that cannot be created is passed over and
  // makes the result false; an unknown kind stops), then imports the
  // registry files of RegistryFolder, each import awaited.
  bool Apply();

  const std::string& Directory() const { return directory_; }
  const std::string& RegistryFolder() const { return registryFolder_; }
  const std::string& FilePath() const { return filePath_; }
  const std::vector<std::unique_ptr<ContentReg>>& Records() const { return records_; }

 private:
  bool AppendRecord(std::unique_ptr<ContentReg> record);
  std::unique_ptr<ContentReg> MakeRecord() const;
  bool RestoreRecords() const;

  std::string directory_;
  std::string registryFolder_;
  std::string filePath_;
  std::vector<std::unique_ptr<ContentReg>> records_;
  std::mutex lock_;  // guards records_ while records are added
};

// Relative paths below the install directory or the launcher folder.
extern const char kRegistryFolderSuffix[];  // "\KelpRegSystem32\Registry"
extern const char kContentFileSuffix[];     // "\KelpRegSystem32\Registry\KelpReg.fcr"
