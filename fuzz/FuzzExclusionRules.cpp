// The exclusion rules parser and matcher against a plain reference
// matcher. The input is a rules file, a key path and a value name,
// separated by zero bytes (a missing part is empty).
//
// Invariants that hold for every input:
//   - a rules file that does not parse adds no rule, and names a line of
//     the text;
//   - for rules that parse, MatchKey, MatchValue and MatchFilePath give
//     exactly what a direct reading of the syntax gives: the covering key
//     nearest the root, then the first rule listed; names compared by
//     characters, Latin letters without case, '*' one name (or a run of
//     characters inside one), '**' any number of names;
//   - what covers a key covers every key and value below it, by the same
//     rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ContentRootKey.h"
#include "ExclusionMatcher.h"
#include "ExclusionRules.h"
#include "FuzzCheck.h"
#include "MbcsText.h"

namespace {

constexpr std::size_t kMaxInput = 2048;

// A name as its characters: a character of several bytes whole, a single
// byte lowered.
std::vector<std::string> Characters(const std::string& name) {
  std::vector<std::string> characters;
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t length = mbcs::CharLength(name, pos);
    characters.push_back(mbcs::ToLowerLatin(name.substr(pos, length)));
    pos += length;
  }
  return characters;
}

// Glob over characters, by a table: '*' matches any run.
bool GlobMatches(const std::string& pattern, const std::string& name) {
  if (pattern == "*") return true;
  const std::vector<std::string> p = Characters(pattern);
  const std::vector<std::string> n = Characters(name);
  // match[i][j]: p[i..] matches n[j..].
  std::vector<std::vector<char>> match(p.size() + 1, std::vector<char>(n.size() + 1, 0));
  match[p.size()][n.size()] = 1;
  for (std::size_t i = p.size(); i-- > 0;) {
    for (std::size_t j = n.size() + 1; j-- > 0;) {
      if (p[i] == "*") {
        match[i][j] = match[i + 1][j] || (j < n.size() && match[i][j + 1]);
      } else {
        match[i][j] = j < n.size() && p[i] == n[j] && match[i + 1][j + 1];
      }
    }
  }
  return match[0][0];
}

std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = mbcs::FindNextBackslash(path, start);
    const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!name.empty()) names.push_back(name);
    if (end == std::string::npos) return names;
    start = end + 1;
  }
}

// For each depth 0..names.size(): whether the pattern's names match
// exactly the first `depth` names of the path. One pass over the path:
// reach[i] says the first i names of the pattern match the names read so
// far ('**' taking none, one or more of them).
std::vector<char> MatchedDepths(const std::vector<std::string>& pattern,
                                const std::vector<std::string>& names) {
  const auto closeOverDoubleStars = [&](std::vector<char>& reach) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (reach[i] && pattern[i] == "**") reach[i + 1] = 1;
    }
  };
  std::vector<char> reach(pattern.size() + 1, 0);
  reach[0] = 1;
  closeOverDoubleStars(reach);
  std::vector<char> depths(names.size() + 1, 0);
  depths[0] = reach[pattern.size()];
  for (std::size_t j = 0; j < names.size(); ++j) {
    std::vector<char> next(pattern.size() + 1, 0);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (!reach[i]) continue;
      if (pattern[i] == "**") {
        next[i] = 1;
      } else if (GlobMatches(pattern[i], names[j])) {
        next[i + 1] = 1;
      }
    }
    closeOverDoubleStars(next);
    reach.swap(next);
    depths[j + 1] = reach[pattern.size()];
  }
  return depths;
}

// The covering key nearest the root, then the first rule listed.
int ReferenceKey(const ExclusionRules& rules, std::uint32_t root, const std::string& path) {
  const std::vector<std::string> names = Names(path);
  std::size_t bestDepth = names.size() + 1;
  int best = kNoRule;
  for (std::size_t index = 0; index < rules.Size(); ++index) {
    const ExclusionRule& rule = rules.Rules()[index];
    if (rule.Kind == RuleKind::Value) continue;
    for (const RulePlace& place : rule.Places) {
      if (place.Root != root) continue;
      const std::vector<char> depths = MatchedDepths(Names(place.Path), names);
      for (std::size_t depth = 0; depth < bestDepth; ++depth) {
        if (depths[depth]) {
          bestDepth = depth;
          best = static_cast<int>(index);
        }
      }
    }
  }
  return best;
}

int ReferenceValue(const ExclusionRules& rules, std::uint32_t root, const std::string& path,
                   const std::string& value) {
  const int key = ReferenceKey(rules, root, path);
  if (key != kNoRule) return key;
  const std::vector<std::string> names = Names(path);
  for (std::size_t index = 0; index < rules.Size(); ++index) {
    const ExclusionRule& rule = rules.Rules()[index];
    if (rule.Kind != RuleKind::Value) continue;
    for (const RulePlace& place : rule.Places) {
      if (place.Root == root && MatchedDepths(Names(place.Path), names).back() &&
          GlobMatches(rule.ValueName, value)) {
        return static_cast<int>(index);
      }
    }
  }
  return kNoRule;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  const std::string text = input.substr(0, first);
  std::string path, value;
  if (first != std::string::npos) {
    const std::size_t second = input.find('\0', first + 1);
    path = input.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) value = input.substr(second + 1);
  }

  ExclusionRules rules;
  RuleError error;
  if (!rules.Parse(text, "fuzz", error)) {
    Require(rules.Empty(), "a failed parse adds no rule");
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    Require(error.Line >= 1 && error.Line <= lines, "the error names a line of the text");
    return 0;
  }

  const ExclusionMatcher matcher(rules);
  for (std::uint32_t root : {kRootCurrentUser, kRootLocalMachine}) {
    const int key = matcher.MatchKey(root, path);
    Require(key == ReferenceKey(rules, root, path), "MatchKey agrees with the reference");
    Require(matcher.MatchValue(root, path, value) == ReferenceValue(rules, root, path, value),
            "MatchValue agrees with the reference");
    // A backslash is never part of a character, not even after a lone
    // lead byte, so it always starts a name of its own.
    if (key != kNoRule) {
      Require(matcher.MatchKey(root, path + "\\below") == key, "a covered key covers its subkeys");
      Require(matcher.MatchValue(root, path, value) == key, "a covered key covers its values");
    }
  }
  const int file = matcher.MatchSystemPath(path);
  Require(file == ReferenceKey(rules, 0, path), "MatchSystemPath agrees with the reference");
  const std::uint32_t appData = KnownFolderTree("AppData");
  Require(matcher.MatchFilePath(appData, path) == ReferenceKey(rules, appData, path),
          "MatchFilePath agrees with the reference in a known folder's tree");
  return 0;
}
