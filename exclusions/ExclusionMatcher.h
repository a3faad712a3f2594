// The exclusion rules compiled for matching, and the filter a snapshot
// walk uses to leave covered keys and folders unlisted. Portable.
//
// Names are UTF-8 (the rules' and the scans' alike) and are compared as
// the registry and the file system compare them for the texts that matter
// here: Latin letters without regard to case, every other character
// exactly, by whole characters.
//
// When several rules cover one item, the one that covers it highest up
// in the tree is reported, and among those the first in the list: the
// rule a walk meets first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ExclusionRules.h"

class ExclusionMatcher;

// No rule covers the item.
constexpr int kNoRule = -1;

namespace exclusion_detail {

// One name of a compiled pattern. Literal and glob texts are lowered.
struct Part {
  enum Type : std::uint8_t { Literal, Glob, AnyName, AnyDepth };
  Type type = Literal;
  std::string text;                 // Literal
  std::vector<std::string> pieces;  // Glob: the texts around the stars
  bool Matches(std::string_view name) const;
};

// One place of one rule, split into names.
struct Pattern {
  int rule = 0;
  std::vector<Part> parts;
  Part value;  // value rules: the value name
};

}  // namespace exclusion_detail

// The rules of one tree (a registry root, or the system folder) as a walk
// meets them, name by name. A walk calls Enter for every key or folder it
// finds; Enter says which rule covers it, if any, and when none does, the
// walk lists it and calls Leave once it is done with it. Each level keeps
// only the rule positions still possible there, so below the few keys on
// the way to a rule nothing is compared at all.
//
//   TreeWalkFilter filter(matcher, kRootCurrentUser);
//   if (filter.Start("Software") != kNoRule) return;  // the whole tree is covered
//   for each subkey name:
//     if (filter.Enter(name) != kNoRule) { note the key; continue; }
//     ... list the subkey ...
//     filter.Leave();
//
// Not thread-safe: one filter per walk. The matcher must outlive it.
class TreeWalkFilter {
 public:
  // tree: a registry root (kRootCurrentUser, kRootLocalMachine) or a file
  // tree (kSystemFolderTree, KnownFolderTree). A null matcher covers nothing.
  TreeWalkFilter(const ExclusionMatcher* matcher, std::uint32_t tree);

  // Goes down to the walk's starting key (a path below the root; empty
  // for the system folder itself). The rule that covers it, or kNoRule.
  int Start(std::string_view path);
  // The rule that covers the child name of the current key or folder, or
  // kNoRule; then the child is the current one until Leave.
  int Enter(std::string_view name);
  void Leave();
  // False when no rule can cover anything below the current key or folder.
  bool Active() const;

 private:
  friend class ExclusionMatcher;
  using Pattern = exclusion_detail::Pattern;

  struct Position {
    std::uint32_t pattern;
    std::uint32_t part;
  };

  explicit TreeWalkFilter(const std::vector<Pattern>* patterns);
  // Makes the root the only level; the rule a pattern completes there
  // (one of nothing but '**'), or kNoRule.
  int Begin();
  // Appends the level below the top one for name and returns the rule
  // that a pattern completes there, or kNoRule. The caller pushes or drops it.
  int Step(std::string_view name);
  void Add(std::uint32_t pattern, std::uint32_t part, int& covering);
  bool TopLevelEmpty() const { return positions_.size() == levelStart_.back(); }

  const std::vector<Pattern>* patterns_ = nullptr;
  std::vector<Position> positions_;     // every level's positions, back to back
  std::vector<std::size_t> levelStart_; // where each level's positions begin
  std::size_t deadDepth_ = 0;           // levels entered at or below an empty one
};

class ExclusionMatcher {
 public:
  ExclusionMatcher() = default;
  explicit ExclusionMatcher(const ExclusionRules& rules);

  bool Empty() const { return ruleCount_ == 0; }
  std::size_t RuleCount() const { return ruleCount_; }

  // The rule (an index into the rules given) that covers the key
  // root\keyPath, itself or a key above it; kNoRule when none does.
  int MatchKey(std::uint32_t root, std::string_view keyPath) const;
  // The rule that covers the value: a value rule, or a key rule covering
  // its key. valueName "@" is the default value.
  int MatchValue(std::uint32_t root, std::string_view keyPath, std::string_view valueName) const;
  // The rule that covers a file of a file tree (kSystemFolderTree, or a
  // known folder's KnownFolderTree), given by its path below the tree's
  // folder, itself or a folder above it.
  int MatchFilePath(std::uint32_t tree, std::string_view relativePath) const;
  int MatchSystemPath(std::string_view relativePath) const {
    return MatchFilePath(kSystemFolderTree, relativePath);
  }

 private:
  friend class TreeWalkFilter;
  using Part = exclusion_detail::Part;
  using Pattern = exclusion_detail::Pattern;

  struct Tree {
    std::uint32_t root = 0;
    std::vector<Pattern> keyPatterns;    // key rules, or system-folder rules
    std::vector<Pattern> valuePatterns;  // value rules
  };

  static Part CompilePart(const std::string& name, bool valueName);
  const Tree* FindTree(std::uint32_t root) const;

  std::size_t ruleCount_ = 0;
  std::vector<Tree> trees_;
};
