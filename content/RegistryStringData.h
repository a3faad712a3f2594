// A value's data between the registry and the programs' inner form.
// Portable: no windows.h.
//
// The registry keeps the string types (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) as UTF-16; inside the programs their data is UTF-8,
// converted unit by unit (common/UnicodeText.h), so each zero unit becomes
// exactly one zero byte: terminators, inner zeros and the list structure
// of REG_MULTI_SZ keep their places, and relocation works on the text as
// on any other. An odd last byte, which no UTF-16 text has, is left out.
// Every other type keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

bool IsStringType(std::uint32_t type);

// The registry's bytes (UTF-16 for the string types) in the inner form.
std::vector<unsigned char> DataFromRegistry(std::uint32_t type, const unsigned char* bytes,
                                            std::size_t size);
// The inner form back in the registry's bytes, for RegSetValueExW.
std::vector<unsigned char> DataForRegistry(std::uint32_t type, const std::vector<unsigned char>& data);
