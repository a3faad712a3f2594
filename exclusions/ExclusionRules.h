// Exclusion rules: what a capture leaves out, as the user writes it. The
// syntax is described at the top of DefaultExclusions.txt, the built-in
// list, which both programs carry. Portable: no windows.h.
//
//   ExclusionRules rules = DefaultExclusionRules();
//   RuleError error;
//   if (!rules.Parse(fileText, "my-rules.txt", error)) report error.Line ...
//   ExclusionMatcher matcher(rules);   // ExclusionMatcher.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class RuleKind {
  Key,         // a registry key with everything below it
  Value,       // registry values by name, in the keys the path names
  FilePath,    // a file below the system folder or a known folder, or a folder
               // with everything in it
};

// The file trees rules name: the system folder (both of them on 64-bit
// Windows), and each known folder (KnownFolderTokens.h) as tree 1 + the
// token's index. Registry roots are far above them.
constexpr std::uint32_t kSystemFolderTree = 0;
// The tree of a known-folder token; kSystemFolderTree when token is none.
std::uint32_t KnownFolderTree(const char* token);

// Where one rule applies: a registry root and a key path below it, or a
// file tree and a path below its folder. Backslash-separated names, no
// backslash at either end.
struct RulePlace {
  std::uint32_t Root = 0;  // kRootCurrentUser, kRootLocalMachine (ContentRootKey.h), or a file tree
  std::string Path;
};

struct ExclusionRule {
  RuleKind Kind = RuleKind::Key;
  // One place, or two for HKCR: Software\Classes below HKCU and below HKLM.
  std::vector<RulePlace> Places;
  std::string ValueName;  // Value rules only
  std::string Text;       // the line as written, white space off both ends
  std::string Source;     // the file it came from
  unsigned Line = 0;      // 1-based
};

enum class RuleProblem {
  UnknownRoot,        // neither a registry root, %SystemDir% nor a %Token%
  NoPath,             // a root with nothing below it
  EmptyName,          // two backslashes in a row
  BadDoubleStar,      // '**' together with other characters in one name
  EmptyValueName,     // nothing after '='
  ValueNotInRegistry, // '=' in a file rule
  DoubleStarValue,    // '**' as a value name
  NotUtf8,            // a line that is not UTF-8
  ZeroByte,           // a zero byte: not a text file
};

struct RuleError {
  std::string Source;
  unsigned Line = 0;
  RuleProblem Problem = RuleProblem::UnknownRoot;
  std::string Text;  // the offending line, white space off both ends
};

class ExclusionRules {
 public:
  // Appends the rules of one file's text, in UTF-8 (the front end decodes
  // the file: cli/ExclusionFiles.h). On the first bad line, error says
  // where and why and no rule of this text is kept.
  bool Parse(std::string_view text, const std::string& source, RuleError& error);

  const std::vector<ExclusionRule>& Rules() const { return rules_; }
  std::size_t Size() const { return rules_.size(); }
  bool Empty() const { return rules_.empty(); }

 private:
  std::vector<ExclusionRule> rules_;
};

// The built-in list as it is stored in the program (DefaultExclusions.txt).
std::string_view DefaultExclusionsText();
// The name DefaultExclusionsText's rules carry as their Source.
extern const char kDefaultExclusionsSource[];
// The built-in list, parsed.
ExclusionRules DefaultExclusionRules();
