/*
 * Converts ISO 8859-1 bytes to and from UTF-8, mapping each byte to the code point of the same
 * number. It also decodes text files written by operators, trying the byte-order mark first, then
 * UTF-8, then the given code page.
 */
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

std::string EditableFileText(const unsigned char* bytes, std::size_t size, const CodePageText& codePage) {
  std::string marked;
  if (text::TextAfterByteOrderMark(bytes, size, marked)) return marked;
  const std::string plain(reinterpret_cast<const char*>(bytes), size);
  // Pure ASCII passes IsUtf8, so it is returned as it is and never goes through the code page.
  return text::IsUtf8(plain) ? plain : codePage.ToUtf8(plain);
}
