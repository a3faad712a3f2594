/*
 * Tests of the text:: conversions between UTF-8, UTF-16 strings and UTF-16 LE byte buffers, of
 * byte order mark handling, and of the Latin1Text code page. The round-trip test requires IsUtf8
 * to accept the UTF-8 made from every case, lone surrogates included, and the units to come back
 * unchanged.
 */
#include "UnicodeText.h"

#include <gtest/gtest.h>

#include "CodePageText.h"

namespace {

using namespace std::string_literals;

TEST(UnicodeText, EveryKindOfTextRoundTrips) {
  // The s suffix keeps the inner-zero case at three units; the pointer constructor would stop at
  // the zero.
  const std::u16string cases[] = {
      u"",
      u"plain",
      u"Acc\u00AE Viewer\u2122 \u00A9",  // ® ™ ©
      u"\uD55C\uAD6D\uC5B4",             // Hangul
      u"\U0001F600",                     // emoji: a surrogate pair
      u"\U00020000",                     // CJK Extension B
      u"e\u0301",                        // a combining mark
      u"\u904B\u8AA0",                   // 運誠: 0x5C trail bytes in GBK
      u"a\0b"s,                          // an inner zero
      u"x\xD800y",                       // a lone high surrogate
      u"\xDC00",                         // a lone low surrogate
      u"\xDBFF\xDFFF",                   // the last code point
  };
  for (const std::u16string& units : cases) {
    const std::string utf8 = text::Utf8FromUtf16(units);
    EXPECT_TRUE(text::IsUtf8(utf8));
    EXPECT_EQ(text::Utf16FromUtf8(utf8), units) << utf8;
    const std::vector<unsigned char> le = text::Utf16LeFromUtf8(utf8);
    // ASSERT ends the test here, so the decode below never runs on a buffer of the wrong length.
    ASSERT_EQ(le.size(), units.size() * 2);
    EXPECT_EQ(text::Utf8FromUtf16Le(le.data(), le.size()), utf8);
  }
}

TEST(UnicodeText, KnownEncodings) {
  EXPECT_EQ(text::Utf8FromUtf16(u"\u00AE\u4E2D\U0001F600"),
            "\xC2\xAE\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // An odd byte count drops the last byte: 'A',0 gives "A" and the lone 'B' is lost.
  const unsigned char oddLength[] = {'A', 0, 'B'};
  EXPECT_EQ(text::Utf8FromUtf16Le(oddLength, 3), "A");
}

// Each bad byte becomes its own replacement character: the two-byte cut-short sequence gives two,
// the four-byte one gives four.
TEST(UnicodeText, BrokenUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string expected;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xE4\xB8", u"a\uFFFD\uFFFD"},    // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(text::IsUtf8(c.utf8));
    EXPECT_EQ(text::Utf16FromUtf8(c.utf8), c.expected);
  }
}

// FromUtf8 returns false when a character has no Latin-1 spelling, yet still converts the rest,
// writing one '?' for the whole three-byte character.
TEST(UnicodeText, Latin1CodePage) {
  const Latin1Text latin1;
  EXPECT_EQ(latin1.ToUtf8("caf\xE9"), "caf\xC3\xA9");
  std::string bytes;
  EXPECT_TRUE(latin1.FromUtf8("caf\xC3\xA9", bytes));
  EXPECT_EQ(bytes, "caf\xE9");
  EXPECT_FALSE(latin1.FromUtf8("\xE4\xB8\xAD!", bytes));
  EXPECT_EQ(bytes, "?!");
}

}  // namespace

namespace {

// The UTF-8, UTF-16 LE and UTF-16 BE marks are recognised and the rest converted to UTF-8; with no
// mark, or a single byte, the call returns false and leaves utf8 as it was, which the "untouched"
// value checks. A mark alone gives true and empty text.
TEST(UnicodeText, ByteOrderMarksNameTheTextsForm) {
  struct Case {
    std::vector<unsigned char> bytes;
    bool marked;
    std::string utf8;
  };
  const Case cases[] = {
      {{0xEF, 0xBB, 0xBF, 'a', 0xC2, 0xAE}, true, "a\xC2\xAE"},
      {{0xFF, 0xFE, 'a', 0, 0xAE, 0}, true, "a\xC2\xAE"},
      {{0xFE, 0xFF, 0, 'a', 0, 0xAE}, true, "a\xC2\xAE"},
      {{0xFF, 0xFE}, true, ""},
      {{'a', 0xAE}, false, "untouched"},
      {{0xFF}, false, "untouched"},
  };
  for (const Case& c : cases) {
    std::string utf8 = "untouched";
    EXPECT_EQ(text::TextAfterByteOrderMark(c.bytes.data(), c.bytes.size(), utf8), c.marked);
    EXPECT_EQ(utf8, c.utf8);
  }
  // The writer puts the little-endian mark before the units.
  EXPECT_EQ(text::Utf16LeWithByteOrderMark("a\xC2\xAE"),
            (std::vector<unsigned char>{0xFF, 0xFE, 'a', 0, 0xAE, 0}));
}

}  // namespace
