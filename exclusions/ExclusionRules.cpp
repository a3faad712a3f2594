#include "ExclusionRules.h"

#include <utility>

#include "ContentRootKey.h"
#include "KnownFolderTokens.h"
#include "MbcsText.h"
#include "UnicodeText.h"

namespace {

constexpr char kSystemFolderRoot[] = "%SystemDir%";
constexpr char kClassesKey[] = "Software\\Classes";

struct RootName {
  const char* name;
  std::uint32_t root;  // 0: HKEY_CLASSES_ROOT, which stands for two places
};

const RootName kRootNames[] = {
    {"HKEY_CURRENT_USER", kRootCurrentUser},   {"HKCU", kRootCurrentUser},
    {"HKEY_LOCAL_MACHINE", kRootLocalMachine}, {"HKLM", kRootLocalMachine},
    {"HKEY_CLASSES_ROOT", 0},                  {"HKCR", 0},
};

// The file tree a root such as %SystemDir% or %AppData% names; false for
// any other root.
bool FindFileTree(const std::string& root, std::uint32_t& tree) {
  if (mbcs::CompareNoCase(root, kSystemFolderRoot) == 0) {
    tree = kSystemFolderTree;
    return true;
  }
  if (root.size() < 3 || root.front() != '%' || root.back() != '%') return false;
  const char* token = FindKnownFolderToken(std::string_view(root).substr(1, root.size() - 2));
  if (token == nullptr) return false;
  tree = KnownFolderTree(token);
  return true;
}

// Position of the first c that starts a character; npos when none.
std::size_t FindCharacter(const std::string& text, char c) {
  for (std::size_t pos = 0; pos < text.size(); pos += mbcs::CharLength(text, pos)) {
    if (text[pos] == c) return pos;
  }
  return std::string::npos;
}

bool IsDoubleStarMisused(const std::string& name) {
  return name != "**" && name.find("**") != std::string::npos;
}

// Checks every name of path: none empty, '**' only on its own.
bool CheckNames(const std::string& path, RuleProblem& problem) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = mbcs::FindNextBackslash(path, start);
    const std::string name =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name.empty()) {
      problem = RuleProblem::EmptyName;
      return false;
    }
    if (IsDoubleStarMisused(name)) {
      problem = RuleProblem::BadDoubleStar;
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// One non-comment line into rule; false with problem set when it is bad.
bool ParseRule(const std::string& line, ExclusionRule& rule, RuleProblem& problem) {
  std::string path = line;
  const std::size_t equals = FindCharacter(line, '=');
  if (equals != std::string::npos) {
    path = line.substr(0, equals);
    rule.ValueName = line.substr(equals + 1);
    mbcs::TrimWhiteSpace(path);
    mbcs::TrimWhiteSpace(rule.ValueName);
  }

  const std::size_t rootEnd = mbcs::FindNextBackslash(path);
  const std::string root = path.substr(0, rootEnd);
  std::string below = rootEnd == std::string::npos ? std::string() : path.substr(rootEnd + 1);
  mbcs::TrimTrailingBackslashes(below);

  bool registry = false;
  std::uint32_t rootValue = 0;
  for (const RootName& name : kRootNames) {
    if (mbcs::CompareNoCase(root, name.name) == 0) {
      registry = true;
      rootValue = name.root;
    }
  }
  if (!registry && !FindFileTree(root, rootValue)) {
    problem = RuleProblem::UnknownRoot;
    return false;
  }
  if (below.empty()) {
    problem = RuleProblem::NoPath;
    return false;
  }
  if (!CheckNames(below, problem)) return false;

  if (equals != std::string::npos) {
    if (!registry) {
      problem = RuleProblem::ValueNotInRegistry;
      return false;
    }
    if (rule.ValueName.empty()) {
      problem = RuleProblem::EmptyValueName;
      return false;
    }
    if (rule.ValueName.find("**") != std::string::npos) {
      problem = RuleProblem::DoubleStarValue;
      return false;
    }
    rule.Kind = RuleKind::Value;
  } else {
    rule.Kind = registry ? RuleKind::Key : RuleKind::FilePath;
  }

  if (!registry) {
    rule.Places.push_back(RulePlace{rootValue, below});
  } else if (rootValue != 0) {
    rule.Places.push_back(RulePlace{rootValue, below});
  } else {
    const std::string classes = std::string(kClassesKey) + "\\" + below;
    rule.Places.push_back(RulePlace{kRootCurrentUser, classes});
    rule.Places.push_back(RulePlace{kRootLocalMachine, classes});
  }
  return true;
}

// 1-based line of byte offset in text.
unsigned LineOf(std::string_view text, std::size_t offset) {
  unsigned line = 1;
  for (std::size_t pos = 0; pos < offset && pos < text.size(); ++pos) {
    if (text[pos] == '\n') ++line;
  }
  return line;
}

}  // namespace

bool ExclusionRules::Parse(std::string_view text, const std::string& source, RuleError& error) {
  // A zero byte means a file that is no text at all (UTF-16 without its
  // mark, a program), not one bad line among good ones.
  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) {
    error = RuleError{source, LineOf(text, zero), RuleProblem::ZeroByte, std::string()};
    return false;
  }

  RuleProblem problem = RuleProblem::UnknownRoot;
  std::vector<ExclusionRule> parsed;
  unsigned lineNumber = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++lineNumber;
    std::string line(text.substr(start, end - start));
    start = end + 1;
    // Names are compared with the registry's and the file system's, which
    // are UTF-8 here: bytes that are no UTF-8 would never match anything.
    if (!text::IsUtf8(line)) {
      error = RuleError{source, lineNumber, RuleProblem::NotUtf8, std::string()};
      return false;
    }
    mbcs::TrimWhiteSpace(line);
    if (line.empty() || line[0] == '#') continue;

    ExclusionRule rule;
    if (!ParseRule(line, rule, problem)) {
      error = RuleError{source, lineNumber, problem, line};
      return false;
    }
    rule.Text = std::move(line);
    rule.Source = source;
    rule.Line = lineNumber;
    parsed.push_back(std::move(rule));
  }
  for (ExclusionRule& rule : parsed) rules_.push_back(std::move(rule));
  return true;
}

std::uint32_t KnownFolderTree(const char* token) {
  const std::vector<const char*>& tokens = KnownFolderTokens();
  for (std::size_t index = 0; index < tokens.size(); ++index) {
    if (token != nullptr && std::string_view(tokens[index]) == token) {
      return static_cast<std::uint32_t>(index + 1);
    }
  }
  return kSystemFolderTree;
}

const char kDefaultExclusionsSource[] = "DefaultExclusions.txt";

ExclusionRules DefaultExclusionRules() {
  ExclusionRules rules;
  RuleError error;
  // The list is checked by the tests; a bad line would leave it empty
  // rather than half read.
  if (!rules.Parse(DefaultExclusionsText(), kDefaultExclusionsSource, error)) {
    return ExclusionRules();
  }
  return rules;
}
