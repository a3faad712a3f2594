// A registry key owned by an object, with the reads that every caller
// would otherwise write out: a value query that grows its buffer on
// ERROR_MORE_DATA, and name enumeration with buffers large enough for any
// name the registry allows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "UniqueHandle.h"

// The registry allows 255 characters in a key name and 16,383 in a value
// name. The narrow functions hand names over in the system code page, where
// a character may take two bytes, so the buffers hold twice as many bytes.
constexpr DWORD kKeyNameBytes = 2 * 255 + 1;
constexpr DWORD kValueNameBytes = 2 * 16383 + 1;

// Every open and create of the capture and the restore asks for the 64-bit
// registry view. On 64-bit Windows a 32-bit program would otherwise see
// HKEY_LOCAL_MACHINE\Software\Wow6432Node as HKEY_LOCAL_MACHINE\Software:
// with the flag the 32-bit builder and launcher see and write exactly what
// the 64-bit ones do, the 32-bit view under its Wow6432Node keys. On
// 32-bit Windows the flag changes nothing.
constexpr REGSAM kRegistryView = KEY_WOW64_64KEY;

class RegistryKey {
 public:
  RegistryKey() = default;

  // ERROR_SUCCESS or the registry's error; the key is closed on failure.
  // kRegistryView is added to access.
  LONG Open(HKEY parent, const std::string& path, REGSAM access);
  // Creates the key when missing; created tells whether it was new.
  // kRegistryView is added to access.
  LONG Create(HKEY parent, const std::string& path, REGSAM access, DWORD options,
              bool* created = nullptr);

  // Type and data of a value ("" is the default value). The buffer grows
  // while the value grows between the calls.
  LONG QueryValue(const std::string& name, DWORD& type, std::vector<unsigned char>& data) const;

  // The name at index; ERROR_NO_MORE_ITEMS past the last.
  LONG EnumValueName(DWORD index, std::string& name);
  LONG EnumSubkeyName(DWORD index, std::string& name);

  HKEY Get() const { return key_.Get(); }
  explicit operator bool() const { return key_.Valid(); }
  void Close() { key_.Reset(); }

 private:
  UniqueRegKey key_;
  std::vector<char> nameBuffer_;
};
