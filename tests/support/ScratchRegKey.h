// A unique key below HKEY_CURRENT_USER\Software for one test, deleted with
// its whole subtree when the test ends.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

class ScratchRegKey {
 public:
  explicit ScratchRegKey(const std::string& hint = "t");
  ~ScratchRegKey();
  ScratchRegKey(const ScratchRegKey&) = delete;
  ScratchRegKey& operator=(const ScratchRegKey&) = delete;

  // Path below HKEY_CURRENT_USER, for example Software\QuillanTest-t-12-0.
  const std::string& Path() const { return path_; }
  // Name of the key directly below Software.
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string path_;
};

// Takes every right on HKEY_CURRENT_USER\path away (an access list that
// grants nothing) and gives them back when it goes, so that the scratch
// tree can be deleted. Wine enforces key security: a locked key really
// cannot be opened for reading. Lock and Unlock may come from any thread.
class LockedKey {
 public:
  // Locks at once unless told otherwise.
  explicit LockedKey(std::string path, bool lockNow = true);
  ~LockedKey();
  LockedKey(const LockedKey&) = delete;
  LockedKey& operator=(const LockedKey&) = delete;

  bool Lock() { return SetEmptyAccessList(true); }
  bool Unlock() { return SetEmptyAccessList(false); }
  bool Locked() const { return locked_.load(); }

 private:
  bool SetEmptyAccessList(bool empty);

  std::string path_;
  std::atomic<bool> locked_{false};
};

// Test conveniences on HKEY_CURRENT_USER-style paths, names in UTF-8.
// Return true on success. SetValue and QueryValue take and give the data
// in the programs' inner form (content/RegistryStringData.h: the string
// types as UTF-8, converted to and from the registry's UTF-16); the Raw
// ones take and give the registry's own bytes.
bool CreateKey(HKEY root, const std::string& path);
bool SetValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
              const std::string& data);
bool SetRawValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                 const std::string& bytes);
bool SetString(HKEY root, const std::string& path, const std::string& name,
               const std::string& text);  // REG_SZ with its zero
bool SetDword(HKEY root, const std::string& path, const std::string& name, DWORD value);
// Type and data of a value; false when it cannot be read.
bool QueryValue(HKEY root, const std::string& path, const std::string& name, DWORD& type,
                std::string& data);
bool QueryRawValue(HKEY root, const std::string& path, const std::string& name, DWORD& type,
                   std::string& bytes);
bool KeyExists(HKEY root, const std::string& path);
// Every key and value below root\path, one line each, sorted: equal texts
// mean equal trees (names, types and the registry's bytes). Empty when the
// key is missing.
std::string DescribeKeyTree(HKEY root, const std::string& path);
