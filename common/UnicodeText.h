// Conversions between the programs' inner text form and UTF-16. Portable:
// no windows.h.
//
// Every name and string inside the programs is UTF-8 in a std::string.
// Windows hands text over as UTF-16, which may hold a lone surrogate (a
// registry or file name is any sequence of 16-bit units); such a unit is
// kept as its own three-byte sequence (the generalised UTF-8 known as
// WTF-8), so every sequence of units comes back unchanged. The code page
// appears only where a stored format asks for it (CodePageText.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// The UTF-8 of count UTF-16 units.
std::string Utf8FromUtf16(const char16_t* units, std::size_t count);
void AppendUtf8FromUtf16(std::string& out, const char16_t* units, std::size_t count);
inline std::string Utf8FromUtf16(std::u16string_view units) {
  return Utf8FromUtf16(units.data(), units.size());
}

// The UTF-16 of utf8. A byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view utf8);

// The same on little-endian UTF-16 bytes, as files and the registry's
// string data hold them. An odd last byte is left out.
std::string Utf8FromUtf16Le(const unsigned char* bytes, std::size_t size);
std::vector<unsigned char> Utf16LeFromUtf8(std::string_view utf8);

// A file's text by its byte-order mark: UTF-8 (EF BB BF), UTF-16 LE
// (FF FE) or UTF-16 BE (FE FF) becomes UTF-8 without the mark (bytes after
// a UTF-8 mark are taken as they are). False, with utf8 untouched, when
// the bytes start with no mark: the caller knows what such a file holds.
bool TextAfterByteOrderMark(const unsigned char* bytes, std::size_t size, std::string& utf8);
// utf8 as UTF-16 LE after its byte-order mark: how a file that must hold
// any character is written.
std::vector<unsigned char> Utf16LeWithByteOrderMark(std::string_view utf8);

// True when every byte of text is below 0x80: the text is the same in
// UTF-8 and in any code page the programs meet.
bool IsAscii(std::string_view text);

// True when utf8 is well-formed (lone surrogates as WTF-8 allowed).
bool IsUtf8(std::string_view utf8);

}  // namespace text
