/*
 * Manages per-test registry keys under HKEY_CURRENT_USER\Software, locks keys by swapping their
 * access list, and writes, reads and dumps values for assertions. SetValue and QueryValue pass
 * data through DataForRegistry and DataFromRegistry around the Raw functions, which move the
 * registry's bytes unchanged. DescribeKeyTree recurses into subkeys to produce one sorted text, so
 * two trees compare as strings.
 */
#include "ScratchRegKey.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

#include "RegistryStringData.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// Shared by every ScratchRegKey in the process; with the process id it keeps names distinct across
// threads and across test processes running at once.
std::atomic<unsigned> counter{0};

LONG OpenKey(HKEY root, const std::string& path, REGSAM access, UniqueRegKey& key) {
  return RegOpenKeyExW(root, Wide(path).c_str(), 0, access, key.Put());
}

// Both results are ignored, so a key that is already gone is no error.
void DeleteKeyTree(HKEY root, const std::string& path) {
  const std::wstring wide = Wide(path);
  RegDeleteTreeW(root, wide.c_str());
  RegDeleteKeyW(root, wide.c_str());
}

}  // namespace

ScratchRegKey::ScratchRegKey(const std::string& hint) {
  char number[40];
  // Example: hint t, process 12, first key gives QuillanTest-t-12-0.
  std::snprintf(number, sizeof number, "-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()),
                counter++);
  name_ = "QuillanTest-" + hint + number;
  path_ = "Software\\" + name_;
  // Clears what a finished process with the same id may have left, so each test starts from an
  // empty key.
  DeleteKeyTree(HKEY_CURRENT_USER, path_);
  CreateKey(HKEY_CURRENT_USER, path_);
}

ScratchRegKey::~ScratchRegKey() { DeleteKeyTree(HKEY_CURRENT_USER, path_); }

LockedKey::LockedKey(std::string path, bool lockNow) : path_(std::move(path)) {
  if (lockNow) Lock();
}

// Only a key that the last successful call left locked is unlocked, so a failed Lock is not undone
// here.
LockedKey::~LockedKey() {
  if (locked_) Unlock();
}

bool LockedKey::SetEmptyAccessList(bool empty) {
  // The owner may always change the access list, even an empty one.
  UniqueRegKey key;
  // Asking for WRITE_DAC alone is what lets Unlock reopen a key whose list grants nothing.
  if (OpenKey(HKEY_CURRENT_USER, path_, WRITE_DAC, key) != ERROR_SUCCESS) return false;
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  ACL noAccess;
  // An ACL with no entries is just its header, so sizeof ACL is room enough.
  InitializeAcl(&noAccess, sizeof noAccess, ACL_REVISION);
  // An empty list grants nothing; no list at all grants everything.
  SetSecurityDescriptorDacl(&descriptor, TRUE, empty ? &noAccess : nullptr, FALSE);
  if (RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // Changed only after the system took the new list, so Locked() follows the key's real state.
  locked_ = empty;
  return true;
}

bool CreateKey(HKEY root, const std::string& path) {
  UniqueRegKey key;
  return RegCreateKeyExW(root, Wide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                         key.Put(), nullptr) == ERROR_SUCCESS;
}

bool SetRawValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                 const std::string& bytes) {
  UniqueRegKey key;
  if (RegCreateKeyExW(root, Wide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // Two bytes past the data that are no zero unit: the system would take a
  // zero there for a terminator the caller forgot and store it too.
  const std::string padded = bytes + "\xFF\xFF";
  // The size passed leaves the padding out, so exactly the caller's bytes are stored.
  return RegSetValueExW(key.Get(), Wide(name).c_str(), 0, type,
                        reinterpret_cast<const BYTE*>(padded.data()),
                        static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool SetValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
              const std::string& data) {
  const std::vector<unsigned char> bytes =
      DataForRegistry(type, std::vector<unsigned char>(data.begin(), data.end()));
  return SetRawValue(root, path, name, type, std::string(bytes.begin(), bytes.end()));
}

bool SetString(HKEY root, const std::string& path, const std::string& name,
               const std::string& text) {
  // Example: "ab" goes to DataForRegistry as the three bytes a, b and 0.
  return SetValue(root, path, name, REG_SZ, text + std::string(1, '\0'));
}

bool SetDword(HKEY root, const std::string& path, const std::string& name, DWORD value) {
  return SetValue(root, path, name, REG_DWORD,
                  std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

bool QueryRawValue(HKEY root, const std::string& path, const std::string& name, DWORD& type,
                   std::string& bytes) {
  UniqueRegKey key;
  if (OpenKey(root, path, KEY_READ, key) != ERROR_SUCCESS) return false;
  const std::wstring wideName = Wide(name);
  // A first call with no buffer learns the size; the second reads into a buffer of that size plus
  // one. A value that grew in between makes the second call fail, and the result is false.
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  std::vector<char> buffer(size + 1);
  if (RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  // size now holds what the second call stored, so the spare byte is left out.
  bytes.assign(buffer.data(), size);
  return true;
}

bool QueryValue(HKEY root, const std::string& path, const std::string& name, DWORD& type,
                std::string& data) {
  std::string bytes;
  if (!QueryRawValue(root, path, name, type, bytes)) return false;
  const std::vector<unsigned char> inner = DataFromRegistry(
      type, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  data.assign(inner.begin(), inner.end());
  return true;
}

bool KeyExists(HKEY root, const std::string& path) {
  UniqueRegKey key;
  return OpenKey(root, path, KEY_READ, key) == ERROR_SUCCESS;
}

std::string DescribeKeyTree(HKEY root, const std::string& path) {
  UniqueRegKey key;
  if (OpenKey(root, path, KEY_READ, key) != ERROR_SUCCESS) return "";
  std::vector<std::string> lines;
  lines.push_back("[" + path + "]");
  // 16383 characters is the registry's longest value name, plus one for the terminator; both loops
  // share this buffer.
  std::vector<wchar_t> name(16383 + 1);
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS) {
      break;
    }
    const std::string valueName = Utf8(name.data(), nameLength);
    DWORD type = 0;
    std::string bytes;
    // The value is re-read through its own handle; a failed read shows no data.
    QueryRawValue(root, path, valueName, type, bytes);
    std::string hex;
    for (unsigned char c : bytes) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02x", c);
      hex += byte;
    }
    // Example: a REG_DWORD (type 4) named n holding 1 gives the line "  n=4:01000000"; the default
    // value, with its empty name, shows as @.
    lines.push_back("  " + (valueName.empty() ? std::string("@") : valueName) + "=" +
                    std::to_string(type) + ":" + hex);
  }
  std::vector<std::string> subkeys;
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key.Get(), index, name.data(), &nameLength, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS) {
      break;
    }
    subkeys.push_back(Utf8(name.data(), nameLength));
  }
  // The header line stays first; sorting the value lines makes the text independent of enumeration
  // order.
  std::sort(lines.begin() + 1, lines.end());
  std::sort(subkeys.begin(), subkeys.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // Subtrees follow in sorted name order, each opening with its own header line.
  for (const std::string& subkey : subkeys) text += DescribeKeyTree(root, path + "\\" + subkey);
  return text;
}
