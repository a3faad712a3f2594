// The exclusion rules of a QuillanCli command, and how the command talks
// about them: loading the user's rules files, the one-line message for a
// bad one, and the summary of what the rules left out.
#pragma once

#include <string>
#include <vector>

#include "CodePageText.h"
#include "ExclusionRules.h"
#include "ExclusionTally.h"

// The text of a rules file, in UTF-8. A byte-order mark decides (UTF-8,
// UTF-16 LE or BE: what Notepad saves); without one, bytes that are valid
// UTF-8 are UTF-8, anything else is in codePage (an ANSI file). Portable.
std::string RulesFileText(const std::vector<unsigned char>& bytes, const CodePageText& codePage);

// The built-in list unless withDefaults is false, then the rules of each
// file in the order given (RulesFileText with the system code page). False, with a one-line message naming the file
// (and the line, for a bad rule), when a file cannot be read or does not
// parse; rules is then incomplete and must not be used.
bool LoadExclusionRules(const std::vector<std::string>& files, bool withDefaults,
                        ExclusionRules& rules, std::string& error);

// "FILE 第 N 行：<what is wrong>：<the line>". Portable.
std::string DescribeRuleError(const RuleError& error);

// "内置列表 N 条，FILE N 条": where the rules in force came from.
std::string DescribeRuleSources(const ExclusionRules& rules);

// The counts, then the rules that left out most, at most `top` of them,
// one line each, as notes on standard error. Nothing when nothing was left
// out.
void PrintExclusionSummary(const std::string& heading, const ExclusionCounts& counts,
                           const std::vector<RuleExclusions>& byRule, std::size_t top = 5);
