/*
 * Builds a command's exclusion rules from the built-in list and the user's rules files, and words
 * rule errors and exclusion counts as Chinese messages. Each file is parsed with its name as the
 * source, and the summaries later group and label rules by that Source through SourceName, which
 * gives the built-in list its label.
 */
#include "ExclusionFiles.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "AtomicFile.h"
#include "ConsoleText.h"
#include "UnicodeText.h"
#include "WideText.h"

namespace {

// One message per RuleProblem; the return after the switch covers a value outside the listed
// cases.
const char* ProblemText(RuleProblem problem) {
  switch (problem) {
    case RuleProblem::UnknownRoot:
      return "规则应以 HKCU、HKLM、HKCR（或根键的全名）、%SystemDir% 或已知文件夹（如 %AppData%）开头";
    case RuleProblem::NoPath:
      return "根之下缺少路径";
    case RuleProblem::EmptyName:
      return "路径中有空的名字（两个反斜杠相连）";
    case RuleProblem::BadDoubleStar:
      return "** 只能单独作为一个名字";
    case RuleProblem::EmptyValueName:
      return "= 之后缺少值名";
    case RuleProblem::ValueNotInRegistry:
      return "文件夹的规则不能带值名（=）";
    case RuleProblem::DoubleStarValue:
      return "值名中不能用 **";
    case RuleProblem::NotUtf8:
      return "该行不是有效的 UTF-8 文本";
    case RuleProblem::ZeroByte:
      return "文件中有零字节，不是文本文件";
  }
  return "规则有误";
}

// The built-in list's source marker is shown as its label; a file's source is shown as the name
// given.
std::string SourceName(const std::string& source) {
  return source == kDefaultExclusionsSource ? std::string("内置列表") : source;
}

}  // namespace

std::string RulesFileText(const std::vector<unsigned char>& bytes, const CodePageText& codePage) {
  return EditableFileText(bytes.data(), bytes.size(), codePage);
}

bool LoadExclusionRules(const std::vector<std::string>& files, bool withDefaults,
                        ExclusionRules& rules, std::string& error) {
  // rules is replaced, not appended to: it starts as the built-in list or empty.
  rules = withDefaults ? DefaultExclusionRules() : ExclusionRules();
  for (const std::string& file : files) {
    std::vector<unsigned char> bytes;
    // A rules file is a few kilobytes; a megabyte is no rules file.
    const FileReadResult read = ReadWholeFile(file, bytes, 1 << 20);
    // The first file that cannot be read, or (below) does not parse, ends the load; later files
    // are not read.
    if (read.Status != FileReadStatus::Read) {
      error = "无法读取排除规则文件 " + file + "（错误 " + std::to_string(read.Error) + "）";
      return false;
    }
    RuleError ruleError;
    if (!rules.Parse(RulesFileText(bytes, SystemCodePage()), file, ruleError)) {
      error = DescribeRuleError(ruleError);
      return false;
    }
  }
  return true;
}

std::string DescribeRuleError(const RuleError& error) {
  std::string text = "排除规则文件 " + error.Source + " 第 " + std::to_string(error.Line) + " 行：" +
                     ProblemText(error.Problem);
  if (!error.Text.empty()) text += "：" + error.Text;
  return text;
}

std::string DescribeRuleSources(const ExclusionRules& rules) {
  std::vector<std::pair<std::string, std::size_t>> sources;
  for (const ExclusionRule& rule : rules.Rules()) {
    // Counts runs of consecutive rules with the same Source, so a source that comes back after
    // another gets a second entry; 3 built-in rules then 2 from a.txt give 内置列表 3 条，a.txt 2 条.
    if (sources.empty() || sources.back().first != rule.Source) sources.emplace_back(rule.Source, 0);
    ++sources.back().second;
  }
  if (sources.empty()) return "无";
  std::string text;
  for (const auto& source : sources) {
    if (!text.empty()) text += "，";
    text += SourceName(source.first) + " " + std::to_string(source.second) + " 条";
  }
  return text;
}

void PrintExclusionSummary(const std::string& heading, const ExclusionCounts& counts,
                           const std::vector<RuleExclusions>& byRule, std::size_t top) {
  if (counts.Total() == 0) return;
  char line[200];
  std::snprintf(line, sizeof line, "：注册表键 %zu 个，值 %zu 个，文件（或文件夹）%zu 个", counts.Keys,
                counts.Values, counts.Files);
  PrintNote(heading + line);
  // byRule is printed in the caller's order, cut at top: with 8 rules and top 5, five lines
  // follow, then one line for the 3 more.
  for (std::size_t i = 0; i < byRule.size() && i < top; ++i) {
    const RuleExclusions& rule = byRule[i];
    PrintNote("  " + std::to_string(rule.Counts.Total()) + " 项  " + rule.Rule + "（" +
              SourceName(rule.Source) + " 第 " + std::to_string(rule.Line) + " 行）");
  }
  if (byRule.size() > top) {
    PrintNote("  ……另有 " + std::to_string(byRule.size() - top) + " 条规则");
  }
}
