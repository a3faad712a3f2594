/*
 * Converts value data between the registry's bytes and the inner form. Only REG_SZ, REG_EXPAND_SZ
 * and REG_MULTI_SZ change, between UTF-16 LE and UTF-8; every other type's bytes pass through as
 * they are.
 */
#include "RegistryStringData.h"

#include <string_view>

#include "InstallDirPlaceholder.h"
#include "UnicodeText.h"

bool IsStringType(std::uint32_t type) {
  return type == kContentRegSz || type == kContentRegExpandSz || type == kContentRegMultiSz;
}

std::vector<unsigned char> DataFromRegistry(std::uint32_t type, const unsigned char* bytes,
                                            std::size_t size) {
  if (!IsStringType(type)) return std::vector<unsigned char>(bytes, bytes + size);
  const std::string utf8 = text::Utf8FromUtf16Le(bytes, size);
  return std::vector<unsigned char>(utf8.begin(), utf8.end());
}

std::vector<unsigned char> DataForRegistry(std::uint32_t type, const std::vector<unsigned char>& data) {
  if (!IsStringType(type)) return data;
  return text::Utf16LeFromUtf8(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}
