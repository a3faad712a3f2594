#include "ScratchRegKey.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

#include "UniqueHandle.h"

namespace {
std::atomic<unsigned> counter{0};
}

ScratchRegKey::ScratchRegKey(const std::string& hint) {
  char name[80];
  std::snprintf(name, sizeof name, "QuillanTest-%s-%lu-%u", hint.c_str(),
                static_cast<unsigned long>(GetCurrentProcessId()), counter++);
  name_ = name;
  path_ = "Software\\" + name_;
  RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
  CreateKey(HKEY_CURRENT_USER, path_);
}

ScratchRegKey::~ScratchRegKey() {
  RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
}

LockedKey::LockedKey(std::string path, bool lockNow) : path_(std::move(path)) {
  if (lockNow) Lock();
}

LockedKey::~LockedKey() {
  if (locked_) Unlock();
}

bool LockedKey::SetEmptyAccessList(bool empty) {
  // The owner may always change the access list, even an empty one.
  UniqueRegKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, WRITE_DAC, key.Put()) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  ACL noAccess;
  InitializeAcl(&noAccess, sizeof noAccess, ACL_REVISION);
  // An empty list grants nothing; no list at all grants everything.
  SetSecurityDescriptorDacl(&descriptor, TRUE, empty ? &noAccess : nullptr, FALSE);
  if (RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  locked_ = empty;
  return true;
}

bool CreateKey(HKEY root, const std::string& path) {
  UniqueRegKey key;
  return RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                         nullptr) == ERROR_SUCCESS;
}

bool SetValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
              const std::string& data) {
  UniqueRegKey key;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExA(key.Get(), name.c_str(), 0, type,
                        reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool SetString(HKEY root, const std::string& path, const std::string& name,
               const std::string& text) {
  return SetValue(root, path, name, REG_SZ, text + std::string(1, '\0'));
}

bool SetDword(HKEY root, const std::string& path, const std::string& name, DWORD value) {
  return SetValue(root, path, name, REG_DWORD,
                  std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

bool QueryValue(HKEY root, const std::string& path, const std::string& name, DWORD& type,
                std::string& data) {
  UniqueRegKey key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return false;
  }
  std::vector<char> buffer(size + 1);
  if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  data.assign(buffer.data(), size);
  return true;
}

bool KeyExists(HKEY root, const std::string& path) {
  UniqueRegKey key;
  return RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

std::string DescribeKeyTree(HKEY root, const std::string& path) {
  UniqueRegKey key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return "";
  std::vector<std::string> lines;
  lines.push_back("[" + path + "]");
  std::vector<char> name(2 * 16383 + 1);
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = 0;
    if (RegEnumValueA(key.Get(), index, name.data(), &nameLength, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    const std::string valueName(name.data(), nameLength);
    std::string data;
    QueryValue(root, path, valueName, type, data);
    std::string hex;
    for (unsigned char c : data) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02x", c);
      hex += byte;
    }
    lines.push_back("  " + (valueName.empty() ? std::string("@") : valueName) + "=" +
                    std::to_string(type) + ":" + hex);
  }
  std::vector<std::string> subkeys;
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumKeyExA(key.Get(), index, name.data(), &nameLength, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS) {
      break;
    }
    subkeys.push_back(std::string(name.data(), nameLength));
  }
  std::sort(lines.begin() + 1, lines.end());
  std::sort(subkeys.begin(), subkeys.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  for (const std::string& subkey : subkeys) text += DescribeKeyTree(root, path + "\\" + subkey);
  return text;
}
