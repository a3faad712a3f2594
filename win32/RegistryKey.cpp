#include "RegistryKey.h"

LONG RegistryKey::Open(HKEY parent, const std::string& path, REGSAM access) {
  const LONG result = RegOpenKeyExA(parent, path.c_str(), 0, access | kRegistryView, key_.Put());
  if (result != ERROR_SUCCESS) key_.Reset();
  return result;
}

LONG RegistryKey::Create(HKEY parent, const std::string& path, REGSAM access, DWORD options,
                         bool* created) {
  DWORD disposition = 0;
  const LONG result = RegCreateKeyExA(parent, path.c_str(), 0, nullptr, options, access | kRegistryView, nullptr,
                                      key_.Put(), &disposition);
  if (result != ERROR_SUCCESS) key_.Reset();
  if (created) *created = result == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
  return result;
}

LONG RegistryKey::QueryValue(const std::string& name, DWORD& type,
                             std::vector<unsigned char>& data) const {
  DWORD size = 0;
  LONG result = RegQueryValueExA(key_.Get(), name.c_str(), nullptr, &type, nullptr, &size);
  // The value may grow between the size query and the read: ask again.
  for (int attempt = 0; attempt < 8 && result == ERROR_SUCCESS; ++attempt) {
    data.resize(size);
    DWORD got = size;
    result = RegQueryValueExA(key_.Get(), name.c_str(), nullptr, &type,
                              data.empty() ? nullptr : data.data(), &got);
    if (result == ERROR_SUCCESS) {
      data.resize(got);
      return ERROR_SUCCESS;
    }
    if (result != ERROR_MORE_DATA) break;
    size = got > size ? got : size * 2 + 256;
    result = ERROR_SUCCESS;
  }
  data.clear();
  return result == ERROR_SUCCESS ? ERROR_MORE_DATA : result;
}

LONG RegistryKey::EnumValueName(DWORD index, std::string& name) {
  nameBuffer_.resize(kValueNameBytes);
  DWORD length = kValueNameBytes;
  const LONG result = RegEnumValueA(key_.Get(), index, nameBuffer_.data(), &length, nullptr,
                                    nullptr, nullptr, nullptr);
  if (result == ERROR_SUCCESS) name.assign(nameBuffer_.data(), length);
  return result;
}

LONG RegistryKey::EnumSubkeyName(DWORD index, std::string& name) {
  nameBuffer_.resize(kKeyNameBytes);
  DWORD length = kKeyNameBytes;
  FILETIME lastWrite;
  const LONG result = RegEnumKeyExA(key_.Get(), index, nameBuffer_.data(), &length, nullptr,
                                    nullptr, nullptr, &lastWrite);
  if (result == ERROR_SUCCESS) name.assign(nameBuffer_.data(), length);
  return result;
}
