// The key that the launcher's restore wrote last, kept open for the next
// record: consecutive records of one key (a key record and its values)
// then cost one create instead of one each.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "UniqueHandle.h"

class ContentRestoreKeys {
 public:
  // The key subKey below the root (created volatile when it is new, with
  // KEY_ALL_ACCESS); nullptr when it cannot be created or opened.
  HKEY CreateOrOpen(std::uint32_t rootKey, const std::string& subKey);

 private:
  UniqueRegKey key_;
  std::uint32_t rootKey_ = 0;
  std::string subKey_;
};
