/*
 * Reads one environment key's string values as variables for a scan's compare, stopping at the
 * first open, listing or read error and recording it in Error.
 */
#include "EnvironmentCapture.h"

#include "InstallDirPlaceholder.h"
#include "RegistryKey.h"

EnvironmentKeyRead ReadEnvironmentKey(HKEY root, const std::string& path) {
  EnvironmentKeyRead read;
  RegistryKey key;
  const LONG opened = key.Open(root, path, KEY_READ);
  if (opened != ERROR_SUCCESS) {
    // A missing key leaves Error at ERROR_SUCCESS and the list empty; any other open failure is
    // kept.
    if (opened != ERROR_FILE_NOT_FOUND) read.Error = opened;
    return read;
  }
  std::string name;
  for (DWORD index = 0;; ++index) {
    const LONG named = key.EnumValueName(index, name);
    if (named == ERROR_NO_MORE_ITEMS) break;
    if (named != ERROR_SUCCESS) {
      read.Error = named;
      break;
    }
    DWORD type = 0;
    std::vector<unsigned char> data;
    const LONG queried = key.QueryValue(name, type, data);
    // Deleted between the listing and the read: it is simply gone.
    if (queried == ERROR_FILE_NOT_FOUND) continue;
    if (queried != ERROR_SUCCESS) {
      read.Error = queried;
      break;
    }
    // Values of other types are skipped, not counted as errors.
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    read.Variables.push_back(EnvironmentSetting{name, TextBeforeFirstZero(data)});
  }
  return read;
}
