/*
 * Tests the mbcs helpers on UTF-8 text that contains a three-byte character and a four-byte emoji.
 * They check that stepping, backslash searches, trims, case folding, prefix and suffix tests, and
 * prefix lengths all respect character boundaries.
 */
#include "MbcsText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 乗 (three bytes) and an emoji outside the Basic Multilingual Plane (four).
const std::string kJou = "乗";
const std::string kEmoji = "\xF0\x9F\x98\x80";

TEST(MbcsText, SourceTextsAreUtf8) {
  EXPECT_EQ(kJou, "\xE4\xB9\x97");
  EXPECT_EQ(mbcs::CharLength(kJou, 0), 3u);
  EXPECT_EQ(mbcs::CharLength(kEmoji, 0), 4u);
  // A lone C3 lead with no continuation byte counts as one byte.
  EXPECT_EQ(mbcs::CharLength("\xC3", 0), 1u);  // cut short
  EXPECT_TRUE(mbcs::IsLeadByte(0xE4));
  EXPECT_FALSE(mbcs::IsLeadByte(0x97));
  EXPECT_FALSE(mbcs::IsLeadByte('\\'));
}

TEST(MbcsText, FindsRealSeparators) {
  const std::string path = "C:\\A" + kJou + "\\b" + kEmoji;
  EXPECT_EQ(mbcs::FindNextBackslash(path), 2u);
  // "C:\A" takes 4 bytes and 乗 takes bytes 4 to 6, so the next backslash from 3 is at 7.
  EXPECT_EQ(mbcs::FindNextBackslash(path, 3), 7u);
  EXPECT_EQ(mbcs::FindLastBackslash(path), 7u);
  EXPECT_EQ(mbcs::FindLastBackslash(kJou), std::string::npos);
}

TEST(MbcsText, TrimsStepOverWholeCharacters) {
  struct Case {
    std::string input;
    void (*trim)(std::string&);
    std::string expected;
  };
  const Case cases[] = {
      {"D:\\" + kJou + "\\\\", mbcs::TrimTrailingBackslashes, "D:\\" + kJou},
      {"D:\\" + kEmoji, mbcs::TrimTrailingBackslashes, "D:\\" + kEmoji},
      {"\\\\" + kJou, mbcs::TrimLeadingBackslashes, kJou},
      {"\\a\\", mbcs::TrimBackslashes, "a"},
      {" \t" + kJou + " \r\n", mbcs::TrimWhiteSpace, kJou},
      {"   ", mbcs::TrimWhiteSpace, ""},
      {"", mbcs::TrimTrailingBackslashes, ""},
      {"\\\\\\", mbcs::TrimTrailingBackslashes, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.input;
    c.trim(text);
    EXPECT_EQ(text, c.expected) << "input: " << c.input;
  }
}

TEST(MbcsText, LowerCaseTouchesOnlyLatinLetters) {
  // É is the two bytes C3 89, a multibyte character, so it is not lowered.
  EXPECT_EQ(mbcs::ToLowerLatin("AB" + kJou + "Z\xC3\x89"), "ab" + kJou + "z\xC3\x89");
}

TEST(MbcsText, SubstringSearch) {
  const std::string text = "x" + kJou + "ab\\ab";
  // "x" is 1 byte, 乗 is 3 and "ab" is 2, so "\ab" is found at 6.
  EXPECT_EQ(mbcs::FindText(text, "\\ab"), 6u);
  EXPECT_EQ(mbcs::FindText(text, "zz"), std::string::npos);
  EXPECT_EQ(mbcs::FindText("abc", ""), 0u);
  EXPECT_EQ(mbcs::FindText("ab", "abc"), std::string::npos);
}

TEST(MbcsText, CaseInsensitiveCompareAndPrefixAndSuffix) {
  EXPECT_EQ(mbcs::CompareNoCase("D:\\Game", "d:\\gAME"), 0);
  EXPECT_NE(mbcs::CompareNoCase(kJou, kEmoji), 0);
  EXPECT_TRUE(mbcs::StartsWithNoCase("d:\\game\\Bin\\App.exe", "D:\\Game"));
  EXPECT_FALSE(mbcs::StartsWithNoCase("D:\\Other\\App.exe", "D:\\Game"));
  // A prefix that would end in the middle of a character is no prefix.
  EXPECT_FALSE(mbcs::StartsWithNoCase("A" + kJou, "A\xE4"));
  EXPECT_TRUE(mbcs::EndsWithNoCase("Fonts\\Sans.TTF", ".ttf"));
  // A suffix longer than the text is never a match.
  EXPECT_FALSE(mbcs::EndsWithNoCase("ttf", ".ttf"));
}

TEST(MbcsText, WholeCharPrefixNeverCutsACharacter) {
  const std::string text = "ab" + kJou + "c";
  // A limit of 3 falls inside 乗 (bytes 2 to 4), so the length is 2. A limit of 5 ends right after
  // 乗, and a limit past the end gives the full 6 bytes.
  EXPECT_EQ(mbcs::WholeCharPrefixLength(text, 3), 2u);
  EXPECT_EQ(mbcs::WholeCharPrefixLength(text, 5), 5u);
  EXPECT_EQ(mbcs::WholeCharPrefixLength(text, 100), 6u);
}

}  // namespace
