#include "ExclusionFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "PathJoin.h"
#include "TempFolder.h"

namespace {

TEST(ExclusionFiles, BuiltInListFirstThenEachFileInOrder) {
  TempFolder folder("rules");
  const std::string first = CombinePath(folder.Path(), "first.txt");
  const std::string second = CombinePath(folder.Path(), "second.txt");
  ASSERT_TRUE(WriteWholeFile(first, "# mine\r\nHKCU\\Software\\Vendor\\Cache\r\n"));
  ASSERT_TRUE(WriteWholeFile(second, "%SystemDir%\\vendor.log\n"));

  ExclusionRules rules;
  std::string error;
  ASSERT_TRUE(LoadExclusionRules({first, second}, true, rules, error)) << error;
  const std::size_t builtIn = DefaultExclusionRules().Size();
  ASSERT_EQ(rules.Size(), builtIn + 2);
  EXPECT_EQ(rules.Rules()[builtIn].Source, first);
  EXPECT_EQ(rules.Rules()[builtIn].Line, 2u);
  EXPECT_EQ(rules.Rules()[builtIn + 1].Text, "%SystemDir%\\vendor.log");
  EXPECT_EQ(DescribeRuleSources(rules),
            "内置列表 " + std::to_string(builtIn) + " 条，" + first + " 1 条，" + second + " 1 条");

  ASSERT_TRUE(LoadExclusionRules({second}, false, rules, error));
  EXPECT_EQ(rules.Size(), 1u);
  ASSERT_TRUE(LoadExclusionRules({}, false, rules, error));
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
    EXPECT_FALSE(LoadExclusionRules({c.file}, true, rules, error));
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
