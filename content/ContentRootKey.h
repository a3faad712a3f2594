// Root keys as the content file carries them (the 32-bit value of the
// predefined handle), and the one table of their names. Portable: the
// handle type is declared the way windows.h declares it (STRICT handles),
// so this header needs no windows.h and agrees with it when both are
// included.
#pragma once

#include <cstdint>
#include <string>

struct HKEY__;
typedef struct HKEY__* HKEY;

constexpr std::uint32_t kRootClassesRoot = 0x80000000u;
constexpr std::uint32_t kRootCurrentUser = 0x80000001u;
constexpr std::uint32_t kRootLocalMachine = 0x80000002u;
constexpr std::uint32_t kRootUsers = 0x80000003u;
constexpr std::uint32_t kRootCurrentConfig = 0x80000005u;
// Highest predefined root (HKEY_DYN_DATA); the launcher writes through no
// other handle value.
constexpr std::uint32_t kRootLastPredefined = 0x80000006u;

// The low 32 bits of a predefined handle.
inline std::uint32_t RootKeyValue(HKEY root) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(root));
}

// Back to a handle. Predefined handles are sign-extended 32-bit values on
// 64-bit Windows (HKEY_CURRENT_USER is 0xFFFFFFFF80000001 there).
inline HKEY RootKeyHandle(std::uint32_t value) {
  return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}

inline bool IsPredefinedRootKey(std::uint32_t value) {
  return value >= kRootClassesRoot && value <= kRootLastPredefined;
}

// Which roots a lookup knows by name. A capture watches, and the content
// file names, all but HKEY_USERS; .reg files and the launcher's messages
// name it too.
enum class RootKeys { Captured, All };

// The name of a root ("HKEY_CURRENT_USER", ...), the one spelling every
// text of ours uses; nullptr for a value among has no name for.
const char* RootKeyName(std::uint32_t value, RootKeys among);
// The root named by name, letter case ignored; false for any other text.
bool RootKeyFromName(const std::string& name, RootKeys among, std::uint32_t& value);
