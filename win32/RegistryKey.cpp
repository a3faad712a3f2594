/*
 * Owns one registry key handle. Open and Create add kRegistryView and leave the object empty when
 * they fail. QueryValue sizes and then reads a value, retrying while the value grows, and converts
 * string data to the inner form. SetValue converts that form back before writing. The enumeration
 * calls reuse one name buffer per object, resized to the registry's limit on each call.
 */
#include "RegistryKey.h"

#include "RegistryStringData.h"
#include "WideText.h"

LONG RegistryKey::Open(HKEY parent, const std::string& path, REGSAM access) {
  const LONG result =
      RegOpenKeyExW(parent, Wide(path).c_str(), 0, access | kRegistryView, key_.Put());
  // Whatever the API left in the out parameter, a failed open leaves this object empty, so
  // operator bool reports false.
  if (result != ERROR_SUCCESS) key_.Reset();
  return result;
}

LONG RegistryKey::Create(HKEY parent, const std::string& path, REGSAM access, DWORD options,
                         bool* created) {
  DWORD disposition = 0;
  const LONG result = RegCreateKeyExW(parent, Wide(path).c_str(), 0, nullptr, options,
                                      access | kRegistryView, nullptr, key_.Put(), &disposition);
  if (result != ERROR_SUCCESS) key_.Reset();
  // An existing key that was only opened reports false, as does any failure.
  if (created) *created = result == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
  return result;
}

LONG RegistryKey::QueryValue(const std::string& name, DWORD& type,
                             std::vector<unsigned char>& data) const {
  const std::wstring wideName = Wide(name);
  DWORD size = 0;
  // This first call passes no buffer and only learns the size; a missing value fails here, which
  // skips the loop, clears data and returns that error.
  LONG result = RegQueryValueExW(key_.Get(), wideName.c_str(), nullptr, &type, nullptr, &size);
  // The value may grow between the size query and the read: ask again.
  for (int attempt = 0; attempt < 8 && result == ERROR_SUCCESS; ++attempt) {
    data.resize(size);
    DWORD got = size;
    result = RegQueryValueExW(key_.Get(), wideName.c_str(), nullptr, &type,
                              data.empty() ? nullptr : data.data(), &got);
    if (result == ERROR_SUCCESS) {
      data.resize(got);
      if (IsStringType(type)) data = DataFromRegistry(type, data.data(), data.size());
      return ERROR_SUCCESS;
    }
    if (result != ERROR_MORE_DATA) break;
    // The size reported back is used when it is larger; otherwise the buffer doubles plus 256, so
    // 100 becomes 456.
    size = got > size ? got : size * 2 + 256;
    result = ERROR_SUCCESS;
  }
  data.clear();
  // result is still ERROR_SUCCESS here only when all 8 attempts ended in ERROR_MORE_DATA, and that
  // is the error reported.
  return result == ERROR_SUCCESS ? ERROR_MORE_DATA : result;
}

LONG RegistryKey::SetValue(const std::string& name, DWORD type,
                           const std::vector<unsigned char>& data) {
  std::vector<unsigned char> bytes = DataForRegistry(type, data);
  // size is taken before the two pad bytes are appended, so the pad is readable by the system but
  // never stored.
  const DWORD size = static_cast<DWORD>(bytes.size());
  // For a string whose last unit is no zero the system looks one unit past
  // the size it is given, and counts a zero there as a terminator the
  // caller forgot: a unit that is none keeps the data as it is.
  bytes.insert(bytes.end(), {0xFF, 0xFF});
  return RegSetValueExW(key_.Get(), Wide(name).c_str(), 0, type, bytes.data(), size);
}

LONG RegistryKey::EnumValueName(DWORD index, std::string& name) {
  nameBuffer_.resize(kValueNameLength);
  DWORD length = kValueNameLength;
  const LONG result = RegEnumValueW(key_.Get(), index, nameBuffer_.data(), &length, nullptr,
                                    nullptr, nullptr, nullptr);
  // On success, length counts the units written without the terminator.
  if (result == ERROR_SUCCESS) name = Utf8(nameBuffer_.data(), length);
  return result;
}

LONG RegistryKey::EnumSubkeyName(DWORD index, std::string& name) {
  nameBuffer_.resize(kKeyNameLength);
  DWORD length = kKeyNameLength;
  FILETIME lastWrite;
  const LONG result = RegEnumKeyExW(key_.Get(), index, nameBuffer_.data(), &length, nullptr,
                                    nullptr, nullptr, &lastWrite);
  if (result == ERROR_SUCCESS) name = Utf8(nameBuffer_.data(), length);
  return result;
}
