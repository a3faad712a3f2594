/*
 * Converts between UTF-8 and UTF-16. DecodeAt checks and decodes one UTF-8 sequence. DecodeInto
 * turns UTF-8 into UTF-16 units through a callback, splitting supplementary code points into
 * surrogate pairs. AppendUnits goes the other way, joining pairs and writing a lone surrogate as
 * its own three-byte sequence, which DecodeAt accepts back. The public functions differ only in
 * where units come from or go to. TextAfterByteOrderMark chooses a decoder by the mark, and IsUtf8
 * reuses DecodeAt.
 */
#include "UnicodeText.h"

#include <utility>

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

void AppendCodePoint(std::string& out, char32_t point) {
  // Each range uses the shortest form: U+00E9 becomes C3 A9, and U+1F600 takes four bytes.
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Decodes the sequence at pos; length receives its byte count (1 for a
// byte that starts no valid sequence, which decodes as U+FFFD).
char32_t DecodeAt(std::string_view utf8, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[pos + i]); };
  const unsigned char lead = byte(0);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t needed = 0;
  char32_t point = 0;
  char32_t smallest = 0;
  // C0 and C1 are excluded because they could only start overlong forms. Leads above F4 would
  // encode points beyond U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1, point = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2, point = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3, point = lead & 0x07, smallest = 0x10000;
  } else {
    return kReplacement;
  }
  // Bytes pos+1 through pos+needed must exist. A truncated sequence gives U+FFFD with a length of
  // 1.
  if (pos + needed >= utf8.size()) return kReplacement;
  for (std::size_t i = 1; i <= needed; ++i) {
    if (!IsContinuation(byte(i))) return kReplacement;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms are rejected: E0 80 80 decodes to 0, which is below 0x800. Surrogate code
  // points such as ED A0 80 (0xD800) pass, which lets a lone surrogate round-trip.
  if (point < smallest || point > 0x10FFFF) return kReplacement;
  // Only a valid sequence moves past more than one byte. An invalid one takes a single byte, so
  // the next byte is tried afresh.
  length = needed + 1;
  return point;
}

template <typename UnitAt>
void AppendUnits(std::string& out, std::size_t count, UnitAt unitAt) {
  // count bytes is only a lower bound, since any unit of 0x80 or above takes two or three bytes.
  out.reserve(out.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = unitAt(i);
    if (unit < 0x80) {
      out += static_cast<char>(unit);
      continue;
    }
    // A high surrogate followed by a low one makes a single code point. D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200, which is 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const char16_t next = unitAt(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendCodePoint(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                 (static_cast<char32_t>(next) - 0xDC00));
        ++i;
        continue;
      }
    }
    // An unpaired surrogate is written as its three-byte ED sequence rather than replaced, so the
    // original units can be rebuilt.
    AppendCodePoint(out, unit);  // a lone surrogate too
  }
}

template <typename PutUnit>
void DecodeInto(std::string_view utf8, PutUnit putUnit) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[pos]);
    if (lead < 0x80) {
      putUnit(static_cast<char16_t>(lead));
      ++pos;
      continue;
    }
    std::size_t length = 1;
    const char32_t point = DecodeAt(utf8, pos, length);
    // Supplementary points are split into a pair. 0x1F600 minus 0x10000 is 0xF600, giving D800 +
    // 0x3D = D83D and DC00 + 0x200 = DE00.
    if (point >= 0x10000) {
      putUnit(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      putUnit(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
      putUnit(static_cast<char16_t>(point));
    }
    pos += length;
  }
}

}  // namespace

void AppendUtf8FromUtf16(std::string& out, const char16_t* units, std::size_t count) {
  AppendUnits(out, count, [units](std::size_t i) { return units[i]; });
}

std::string Utf8FromUtf16(const char16_t* units, std::size_t count) {
  std::string out;
  AppendUtf8FromUtf16(out, units, count);
  return out;
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  DecodeInto(utf8, [&out](char16_t unit) { out += unit; });
  return out;
}

std::string Utf8FromUtf16Le(const unsigned char* bytes, std::size_t size) {
  std::string out;
  // size / 2 leaves out an odd last byte.
  AppendUnits(out, size / 2, [bytes](std::size_t i) {
    return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  });
  return out;
}

std::vector<unsigned char> Utf16LeFromUtf8(std::string_view utf8) {
  std::vector<unsigned char> out;
  out.reserve(utf8.size() * 2);
  DecodeInto(utf8, [&out](char16_t unit) {
    out.push_back(static_cast<unsigned char>(unit & 0xFF));
    out.push_back(static_cast<unsigned char>(unit >> 8));
  });
  return out;
}

bool TextAfterByteOrderMark(const unsigned char* bytes, std::size_t size, std::string& utf8) {
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    // The bytes after a UTF-8 mark are copied without any validation.
    utf8.assign(reinterpret_cast<const char*>(bytes + 3), size - 3);
  } else if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    utf8 = Utf8FromUtf16Le(bytes + 2, size - 2);
  } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    // Big-endian bytes are swapped pair by pair into little-endian order so that the same decoder
    // serves both. An odd last byte stays unswapped and is then dropped.
    std::vector<unsigned char> swapped(bytes + 2, bytes + size);
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    utf8 = Utf8FromUtf16Le(swapped.data(), swapped.size());
  } else {
    return false;
  }
  return true;
}

std::vector<unsigned char> Utf16LeWithByteOrderMark(std::string_view utf8) {
  std::vector<unsigned char> bytes = Utf16LeFromUtf8(utf8);
  // The FF FE mark is put in front after the conversion.
  bytes.insert(bytes.begin(), {0xFF, 0xFE});
  return bytes;
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsUtf8(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::size_t length = 1;
    // Only an invalid byte yields U+FFFD with a length of 1. A correctly encoded U+FFFD (EF BF BD)
    // comes back with a length of 3 and counts as valid.
    if (DecodeAt(utf8, pos, length) == kReplacement && length == 1 &&
        static_cast<unsigned char>(utf8[pos]) >= 0x80) {
      return false;
    }
    pos += length;
  }
  return true;
}

}  // namespace text
