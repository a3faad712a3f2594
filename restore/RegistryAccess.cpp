#include "RegistryAccess.h"

#include <cstdio>

#include "ContentReg.h"
#include "ContentRootKey.h"
#include "MbcsText.h"
#include "WideText.h"

REGSAM RestoreKeyAccess(REGSAM needed) { return needed | kRegistryView; }

LONG OpenRestoreKey(std::uint32_t rootKey, const std::string& subKey, REGSAM needed,
                    RegistryKey& key) {
  return key.Open(RootKeyHandle(rootKey), subKey, RestoreKeyAccess(needed));
}

LONG CreateRestoreKey(std::uint32_t rootKey, const std::string& subKey, REGSAM needed,
                      DWORD options, RegistryKey& key, bool* created) {
  return key.Create(RootKeyHandle(rootKey), subKey, RestoreKeyAccess(needed), options, created);
}

LONG DeleteRestoreKeyTree(std::uint32_t rootKey, const std::string& subKey) {
  if (subKey.empty()) return ERROR_ACCESS_DENIED;
  RegistryKey key;
  LONG result = OpenRestoreKey(rootKey, subKey, KEY_ALL_ACCESS, key);
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) return result;
  const std::size_t slash = mbcs::FindLastBackslash(subKey);
  const std::string parentPath = slash == std::string::npos ? std::string() : subKey.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? subKey : subKey.substr(slash + 1);
  // The parent's own rights do not matter to the delete.
  RegistryKey parent;
  result = OpenRestoreKey(rootKey, parentPath, KEY_READ, parent);
  if (result != ERROR_SUCCESS) return result;
  // Empty the key first, then delete it from its parent with the same
  // access: the parent's delete is the call that takes a registry view.
  result = RegDeleteTreeW(key.Get(), nullptr);
  key.Close();
  if (result != ERROR_SUCCESS) return result;
  result = RegDeleteKeyExW(parent.Get(), Wide(leaf).c_str(), RestoreKeyAccess(0), 0);
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

std::string RegistryLocationText(std::uint32_t rootKey, const std::string& subKey) {
  const char* root = RootKeyName(rootKey, RootKeys::All);
  std::string text = root != nullptr ? root : "?";
  if (!subKey.empty()) text += "\\" + subKey;
  return text;
}

std::string RegistryValueText(std::uint32_t rootKey, const std::string& subKey,
                              const std::string& valueName) {
  return RegistryLocationText(rootKey, subKey) + "\\" + (valueName.empty() ? "@" : valueName);
}

std::string ErrorCodeText(unsigned long error) {
  char text[32];
  std::snprintf(text, sizeof text, "（错误 %lu）", error);
  return text;
}

// Only Latin letters are folded: a name that differs from another in the
// case of any other letter is taken for another key, which costs a second
// question to the registry (or a second journal line for the same key),
// never a wrong answer.
std::string RegistryKeyIdentity(std::uint32_t rootKey, const std::string& subKey) {
  char root[12];
  std::snprintf(root, sizeof root, "%08x", static_cast<unsigned>(rootKey));
  return std::string(root) + "\\" + mbcs::ToLowerLatin(subKey);
}
