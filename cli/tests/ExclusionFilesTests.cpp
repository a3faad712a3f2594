/*
 * Tests for loading exclusion rules files. LoadExclusionRules can put the built-in list first and
 * then adds each file's rules in the order given, recording each rule's source file and line.
 * DescribeRuleSources sums the rules up by source. A bad line or an unreadable file yields a
 * single error message. RulesFileText picks a file's encoding from its byte-order mark, then from
 * a UTF-8 check, then from the code page. Each test writes its files into its own TempFolder.
 */
#include "ExclusionFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "PathJoin.h"
#include "TempFolder.h"
#include "UnicodeText.h"
#include "WideText.h"

namespace {

using namespace std::string_literals;

TEST(ExclusionFiles, BuiltInListFirstThenEachFileInOrder) {
  TempFolder folder("rules");
  const std::string first = CombinePath(folder.Path(), "first.txt");
  const std::string second = CombinePath(folder.Path(), "second.txt");
  ASSERT_TRUE(WriteWholeFile(first, "# mine\r\nHKCU\\Software\\Vendor\\Cache\r\n"));
  ASSERT_TRUE(WriteWholeFile(second, "%SystemDir%\\vendor.log\n"));

  ExclusionRules rules;
  std::string error;
  // Passing true puts the built-in list first, so the first file's rules start at index builtIn.
  ASSERT_TRUE(LoadExclusionRules({first, second}, true, rules, error)) << error;
  const std::size_t builtIn = DefaultExclusionRules().Size();
  ASSERT_EQ(rules.Size(), builtIn + 2);
  EXPECT_EQ(rules.Rules()[builtIn].Source, first);
  EXPECT_EQ(rules.Rules()[builtIn].Line, 2u);
  EXPECT_EQ(rules.Rules()[builtIn + 1].Text, "%SystemDir%\\vendor.log");
  EXPECT_EQ(DescribeRuleSources(rules),
            "内置列表 " + std::to_string(builtIn) + " 条，" + first + " 1 条，" + second + " 1 条");

  // Loading into the same rules object replaces its contents: after this call only second's one
  // rule is left.
  ASSERT_TRUE(LoadExclusionRules({second}, false, rules, error));
  EXPECT_EQ(rules.Size(), 1u);
  ASSERT_TRUE(LoadExclusionRules({}, false, rules, error));
  // With no built-in list and no files, the description is "无".
  EXPECT_EQ(DescribeRuleSources(rules), "无");
}

TEST(ExclusionFiles, ABadOrMissingFileIsOneLineNamingFileAndLine) {
  TempFolder folder("rules");
  const std::string bad = CombinePath(folder.Path(), "bad.txt");
  ASSERT_TRUE(WriteWholeFile(bad, "HKCU\\Software\\A\r\n\r\nHKXX\\Software\\B\r\n"));
  const std::string missing = CombinePath(folder.Path(), "missing.txt");
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {bad, "排除规则文件 " + bad +
                " 第 3 行：规则应以 HKCU、HKLM、HKCR（或根键的全名）、%SystemDir% 或已知文件夹（如 %AppData%）开头：HKXX\\Software\\B"},
      {missing, "无法读取排除规则文件 " + missing + "（错误 2）"},
  };
  for (const Case& c : cases) {
    ExclusionRules rules;
    std::string error;
    // Asking for the built-in list does not cover up a file error: the load still returns false.
    EXPECT_FALSE(LoadExclusionRules({c.file}, true, rules, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(ExclusionFiles, RulesFileTextFollowsTheMarkThenUtf8ThenTheCodePage) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // 運 is DF 5C in GBK: its second byte is a backslash.
  const Case cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBFHKCU\\한\r\n"s, "HKCU\\한\r\n"},
      {"UTF-8 without", "HKCU\\運 ® 😀"s, "HKCU\\運 ® 😀"},
      {"UTF-16 LE", "\xFF\xFE" "H\0\\\0\x3D\xD8\x00\xDE\n\0"s, "H\\😀\n"},
      {"UTF-16 BE", "\xFE\xFF" "\0H\0\\\xD5\x5C"s, "H\\한"},
      {"the code page", "HKCU\\\xD6\xD0\xDF\x5C"s, "HKCU\\中運"},
      {"ASCII", "HKCU\\A"s, "HKCU\\A"},
  };
  for (const Case& c : cases) {
    // Code page 936 is used only when the bytes have no mark and are not valid UTF-8. In the
    // UTF-16 LE case the surrogate pair D83D DE00 becomes the single four-byte emoji.
    EXPECT_EQ(c.text, RulesFileText({c.bytes.begin(), c.bytes.end()}, WindowsCodePage(936))) << c.what;
  }
}

TEST(ExclusionFiles, AUtf16FileAtAPathOutsideTheCodePageGivesItsRules) {
  TempFolder folder("rules");
  const std::string file = CombinePath(folder.Path(), "규칙 ®.txt");
  // The file's name holds characters outside code page 936, and its body is UTF-16 LE after an FF
  // FE mark.
  const std::vector<unsigned char> utf16 = text::Utf16LeFromUtf8("HKCU\\Software\\Acc® 😀\r\n");
  ASSERT_TRUE(WriteWholeFile(file, "\xFF\xFE"s + std::string(utf16.begin(), utf16.end())));

  ExclusionRules rules;
  std::string error;
  ASSERT_TRUE(LoadExclusionRules({file}, false, rules, error)) << error;
  ASSERT_EQ(rules.Size(), 1u);
  // The path kept for the rule is the text after the root key, so the leading "HKCU\" is gone.
  EXPECT_EQ(rules.Rules()[0].Places[0].Path, "Software\\Acc® 😀");
  EXPECT_EQ(rules.Rules()[0].Source, file);
}

}  // namespace
