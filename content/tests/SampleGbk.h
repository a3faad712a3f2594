// A few characters of GBK (code page 936) for the portable tests, which
// have no system code pages: enough to show double-byte texts, among them
// characters whose trail byte is 0x5C, the backslash. ASCII is itself;
// any other character has no spelling here.
#pragma once

#include <string>
#include <string_view>

#include "CodePageText.h"

class SampleGbk : public CodePageText {
 public:
  unsigned Number() const override { return 936; }

  std::string ToUtf8(std::string_view bytes) const override {
    std::string utf8;
    for (std::size_t pos = 0; pos < bytes.size();) {
      const auto lead = static_cast<unsigned char>(bytes[pos]);
      if (lead < 0x80 || pos + 1 == bytes.size()) {
        utf8 += lead < 0x80 ? std::string(1, bytes[pos]) : std::string("\xEF\xBF\xBD");
        ++pos;
        continue;
      }
      const std::string_view pair = bytes.substr(pos, 2);
      const Entry* found = nullptr;
      for (const Entry& entry : kEntries) {
        if (pair == entry.gbk) found = &entry;
      }
      utf8 += found != nullptr ? found->utf8 : "\xEF\xBF\xBD";
      pos += 2;
    }
    return utf8;
  }

  bool FromUtf8(std::string_view utf8, std::string& bytes) const override {
    bytes.clear();
    bool exact = true;
    for (std::size_t pos = 0; pos < utf8.size();) {
      if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
        bytes += utf8[pos++];
        continue;
      }
      const Entry* found = nullptr;
      for (const Entry& entry : kEntries) {
        if (utf8.compare(pos, std::string_view(entry.utf8).size(), entry.utf8) == 0) found = &entry;
      }
      if (found == nullptr) {
        bytes += '?';
        exact = false;
        ++pos;
        while (pos < utf8.size() && (static_cast<unsigned char>(utf8[pos]) & 0xC0) == 0x80) ++pos;
        continue;
      }
      bytes += found->gbk;
      pos += std::string_view(found->utf8).size();
    }
    return exact;
  }

 private:
  struct Entry {
    const char* utf8;
    const char* gbk;
  };
  static constexpr Entry kEntries[] = {
      {"運", "\xDF\x5C"}, {"乗", "\x81\x5C"}, {"中", "\xD6\xD0"}, {"文", "\xCE\xC4"},
      {"表", "\xB1\xED"}, {"行", "\xD0\xD0"}, {"路", "\xC2\xB7"}, {"径", "\xBE\xB6"},
  };
};
