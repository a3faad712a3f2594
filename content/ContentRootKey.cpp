/*
 * Maps predefined root-key values to their names and back through one table, where the Captured
 * flag hides HKEY_USERS from lookups asked for RootKeys::Captured.
 */
#include "ContentRootKey.h"

#include "MbcsText.h"

namespace {

struct NamedRootKey {
  std::uint32_t Value;
  const char* Name;
  bool Captured;
};

constexpr NamedRootKey kRootKeyNames[] = {
    {kRootClassesRoot, "HKEY_CLASSES_ROOT", true},
    {kRootCurrentUser, "HKEY_CURRENT_USER", true},
    {kRootLocalMachine, "HKEY_LOCAL_MACHINE", true},
    {kRootUsers, "HKEY_USERS", false},
    {kRootCurrentConfig, "HKEY_CURRENT_CONFIG", true},
};

// RootKeys::All admits every row; Captured admits only rows flagged true.
bool Among(const NamedRootKey& root, RootKeys among) {
  return among == RootKeys::All || root.Captured;
}

}  // namespace

const char* RootKeyName(std::uint32_t value, RootKeys among) {
  for (const NamedRootKey& root : kRootKeyNames) {
    if (root.Value == value && Among(root, among)) return root.Name;
  }
  return nullptr;
}

bool RootKeyFromName(const std::string& name, RootKeys among, std::uint32_t& value) {
  for (const NamedRootKey& root : kRootKeyNames) {
    // Letter case is ignored, so "hkey_users" finds 0x80000003 under All; value stays untouched
    // when this returns false.
    if (Among(root, among) && mbcs::CompareNoCase(name, root.Name) == 0) {
      value = root.Value;
      return true;
    }
  }
  return false;
}
