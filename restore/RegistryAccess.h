// The registry access of the restore, composed in one place: every key the
// restore, the journal, the save and the clean-up open, create or delete
// goes through these functions, so a flag that every such call needs (the
// registry view, kRegistryView) is added here once, the delete included,
// which takes the view apart from any key handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "RegistryKey.h"

// The access to ask for, given what the caller needs.
REGSAM RestoreKeyAccess(REGSAM needed);

// Opens root\subKey; ERROR_SUCCESS or the registry's error.
LONG OpenRestoreKey(std::uint32_t rootKey, const std::string& subKey, REGSAM needed,
                    RegistryKey& key);
// Creates root\subKey when missing (options: REG_OPTION_VOLATILE or
// REG_OPTION_NON_VOLATILE); created tells whether it was new.
LONG CreateRestoreKey(std::uint32_t rootKey, const std::string& subKey, REGSAM needed,
                      DWORD options, RegistryKey& key, bool* created = nullptr);

// Deletes root\subKey with everything below it. ERROR_SUCCESS also when it
// is not there; a key path that names the root itself is refused.
LONG DeleteRestoreKeyTree(std::uint32_t rootKey, const std::string& subKey);

// "HKEY_CURRENT_USER\path" (and "\name" when a value is meant; "\@" for
// the default value), for the launcher's log.
std::string RegistryLocationText(std::uint32_t rootKey, const std::string& subKey);
std::string RegistryValueText(std::uint32_t rootKey, const std::string& subKey,
                              const std::string& valueName);

// "（错误 N）": a system error code as the launcher's log writes it.
std::string ErrorCodeText(unsigned long error);

// A key's identity for lookups: registry names compare without regard to
// letter case (here: the case of Latin letters).
std::string RegistryKeyIdentity(std::uint32_t rootKey, const std::string& subKey);
