#include "CodePageText.h"

#include "UnicodeText.h"

std::string Latin1Text::ToUtf8(std::string_view bytes) const {
  std::u16string units;
  units.reserve(bytes.size());
  for (const char c : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return text::Utf8FromUtf16(units);
}

bool Latin1Text::FromUtf8(std::string_view utf8, std::string& bytes) const {
  bytes.clear();
  bool exact = true;
  for (const char16_t unit : text::Utf16FromUtf8(utf8)) {
    if (unit > 0xFF) {
      bytes += '?';
      exact = false;
    } else {
      bytes += static_cast<char>(unit);
    }
  }
  return exact;
}
