// Names that a code page cannot hold, or that test the edges of UTF-16
// and UTF-8, for the tests that carry names through a part of the
// programs: each must come out exactly as it went in.
#pragma once

#include <string>
#include <vector>

struct UnicodeName {
  const char* What;
  std::string Text;  // UTF-8
};

// Not one of them is empty: an empty key, file or folder name does not
// exist, and the tests that allow one (a default value, empty data) add
// it themselves.
inline const std::vector<UnicodeName>& UnicodeNames() {
  static const std::vector<UnicodeName> names = {
      {"Latin-1 and other signs", "®™©"},
      {"Hangul", "한국어"},
      {"an emoji (a surrogate pair)", "😀"},
      {"CJK Extension B (a surrogate pair)", "\xF0\xA0\x80\x80"},  // U+20000
      {"a combining mark", "e\xCC\x81"},                           // e + U+0301
      {"a GBK character whose second byte is 0x5C", "運"},
  };
  return names;
}
