// A registry key owned by an object, with the reads that every caller
// would otherwise write out: a value query that grows its buffer on
// ERROR_MORE_DATA, and name enumeration with buffers large enough for any
// name the registry allows. Names are UTF-8, and value data is in the
// programs' inner form (content/RegistryStringData.h): the string types as
// UTF-8, every other type as its bytes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "UniqueHandle.h"

// The registry allows 255 characters in a key name and 16,383 in a value
// name; the W functions count them in UTF-16 units, and the buffers have
// room for the terminator as well.
constexpr DWORD kKeyNameLength = 255 + 1;
constexpr DWORD kValueNameLength = 16383 + 1;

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

  // Type and data of a value ("" is the default value), the data in the
  // inner form. The buffer grows while the value grows between the calls.
  LONG QueryValue(const std::string& name, DWORD& type, std::vector<unsigned char>& data) const;
  // Writes a value whose data is in the inner form: the string types go to
  // the registry as UTF-16.
  LONG SetValue(const std::string& name, DWORD type, const std::vector<unsigned char>& data);

  // The name at index; ERROR_NO_MORE_ITEMS past the last.
  LONG EnumValueName(DWORD index, std::string& name);
  LONG EnumSubkeyName(DWORD index, std::string& name);

  HKEY Get() const { return key_.Get(); }
  explicit operator bool() const { return key_.Valid(); }
  void Close() { key_.Reset(); }

 private:
  UniqueRegKey key_;
  std::vector<wchar_t> nameBuffer_;
};
