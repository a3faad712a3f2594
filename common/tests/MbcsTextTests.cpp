#include "MbcsText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 乗 is 81 5C in GBK: its trail byte has the value of a backslash.
const std::string kJou = "\x81\x5C";
// 十 (CA AE) and a character whose trail byte is 0x20 (81 20 is not valid
// GBK, so use a lead byte followed by the space value only in trim cases
// where the rule, not the font, matters).
const std::string kLeadSpace = "\x81\x20";

TEST(MbcsText, SourceTextsAreStoredAsGbk) {
  const std::string chinese = "中文";
  EXPECT_EQ(chinese, "\xD6\xD0\xCE\xC4");
  EXPECT_TRUE(mbcs::IsLeadByte(0x81));
  EXPECT_TRUE(mbcs::IsLeadByte(0xFE));
  EXPECT_FALSE(mbcs::IsLeadByte(0x80));
  EXPECT_FALSE(mbcs::IsLeadByte('\\'));
}

TEST(MbcsText, TrailByteIsNeverASeparator) {
  const std::string path = "C:\\A" + kJou + "\\b" + kJou;
  EXPECT_EQ(mbcs::FindNextBackslash(path), 2u);
  EXPECT_EQ(mbcs::FindNextBackslash(path, 3), 6u);
  EXPECT_EQ(mbcs::FindLastBackslash(path), 6u);
  EXPECT_EQ(mbcs::FindLastBackslash(kJou), std::string::npos);
  EXPECT_EQ(mbcs::FindNextBackslash(kJou + kJou), std::string::npos);
}

TEST(MbcsText, TrimsStepOverDoubleByteCharacters) {
  struct Case {
    std::string input;
    void (*trim)(std::string&);
    std::string expected;
  };
  const Case cases[] = {
      {"D:\\" + kJou + "\\\\", mbcs::TrimTrailingBackslashes, "D:\\" + kJou},
      {"D:\\" + kJou, mbcs::TrimTrailingBackslashes, "D:\\" + kJou},
      {"\\\\" + kJou, mbcs::TrimLeadingBackslashes, kJou},
      {"\\a\\", mbcs::TrimBackslashes, "a"},
      {"  x" + kLeadSpace, mbcs::TrimWhiteSpace, "x" + kLeadSpace},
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

TEST(MbcsText, LowerCaseLeavesDoubleByteCharactersIntact) {
  // C1 41 would lower its trail byte 0x41 ('A') if stepped bytewise.
  const std::string text = "AB\xC1\x41Z";
  EXPECT_EQ(mbcs::ToLowerLatin(text), "ab\xC1\x41z");
}

TEST(MbcsText, SubstringNeverMatchesInsideACharacter) {
  // The trail byte 0x5C followed by "ab" must not match "\ab".
  const std::string text = "x" + kJou + "ab\\ab";
  EXPECT_EQ(mbcs::FindText(text, "\\ab"), 5u);
  EXPECT_EQ(mbcs::FindText(text, "zz"), std::string::npos);
  EXPECT_EQ(mbcs::FindText("abc", ""), 0u);
  EXPECT_EQ(mbcs::FindText("ab", "abc"), std::string::npos);
}

TEST(MbcsText, CaseInsensitiveCompareAndPrefix) {
  EXPECT_EQ(mbcs::CompareNoCase("D:\\Game", "d:\\gAME"), 0);
  EXPECT_NE(mbcs::CompareNoCase("\xC1\x41", "\xC1\x61"), 0);
  EXPECT_TRUE(mbcs::StartsWithNoCase("d:\\game\\Bin\\App.exe", "D:\\Game"));
  EXPECT_FALSE(mbcs::StartsWithNoCase("D:\\Other\\App.exe", "D:\\Game"));
  // A prefix that would end in the middle of a character is no prefix.
  EXPECT_FALSE(mbcs::StartsWithNoCase("A" + kJou, "A\x81"));
}

TEST(MbcsText, WholeCharPrefixNeverCutsACharacter) {
  const std::string text = "ab" + kJou + "c";
  EXPECT_EQ(mbcs::WholeCharPrefixLength(text, 3), 2u);
  EXPECT_EQ(mbcs::WholeCharPrefixLength(text, 4), 4u);
  EXPECT_EQ(mbcs::WholeCharPrefixLength(text, 100), 5u);
}

}  // namespace
