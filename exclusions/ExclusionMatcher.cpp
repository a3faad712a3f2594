/*
 * Matches key paths, relative file paths and value names against exclusion rules whose paths are
 * backslash-separated names. Each name is compiled to '**' (any number of levels), '*' (any one
 * name), a literal, or a glob of pieces around '*', with only ASCII letters case-folded. The
 * matcher groups the compiled patterns by root into key patterns and value patterns.
 * TreeWalkFilter walks a path one name at a time and keeps, per level, the (pattern, part)
 * positions reached; Enter and Leave pair up as a tree is walked, and levels no rule reaches are
 * only counted. A result is the lowest index of a rule whose pattern is complete, or kNoRule.
 */
#include "ExclusionMatcher.h"

#include "MbcsText.h"

namespace {

// npos is never a real end offset, so it can mark a failed match.
constexpr std::size_t kNoMatch = std::string_view::npos;

// mbcs::CharLength on a view: the bytes of the UTF-8 character at pos, one
// for a byte that starts no complete character.
std::size_t CharLength(std::string_view text, std::size_t pos) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  if (!mbcs::IsLeadByte(lead)) return 1;
  // Lead bytes F0 and up give four bytes, E0 and up three, and others two; for example, E4 gives
  // three.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // A character cut off by the end of the view, or one with a byte that is not 10xxxxxx, counts as
  // one byte, so every scan still advances.
  if (pos + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

char LowerLatin(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where a match of piece (lowered) starting at pos of name ends, or
// kNoMatch. Characters are compared whole: a character of several bytes
// exactly, a single byte with its Latin case folded.
std::size_t MatchPieceAt(std::string_view name, std::size_t pos, std::string_view piece) {
  for (std::size_t i = 0; i < piece.size();) {
    if (pos >= name.size()) return kNoMatch;
    const std::size_t length = CharLength(piece, i);
    // The piece and the name must agree on each character's length, so a multibyte character never
    // matches part of another.
    if (CharLength(name, pos) != length) return kNoMatch;
    if (length == 1) {
      // The piece was already lowered by CompilePart, so only the name's byte is folded.
      if (LowerLatin(name[pos]) != piece[i]) return kNoMatch;
    } else if (name.compare(pos, length, piece, i, length) != 0) {
      return kNoMatch;
    }
    i += length;
    pos += length;
  }
  return pos;
}

// Calls visit(name) for each name of a backslash-separated path, empty
// names skipped; stops early when visit returns true.
template <typename Visit>
bool ForEachName(std::string_view path, Visit visit) {
  std::size_t start = 0;
  // pos runs up to path.size() itself so that the last name, which has no backslash after it, is
  // still visited.
  for (std::size_t pos = 0; pos <= path.size();) {
    if (pos == path.size() || path[pos] == '\\') {
      // Empty names from leading, trailing or doubled backslashes are skipped: \a\\b visits only a
      // and b.
      if (pos > start && visit(path.substr(start, pos - start))) return true;
      start = pos + 1;
      ++pos;
    } else {
      pos += CharLength(path, pos);
    }
  }
  return false;
}

}  // namespace

namespace exclusion_detail {

bool Part::Matches(std::string_view name) const {
  switch (type) {
    case AnyName:
    case AnyDepth:
      return true;
    case Literal:
      // Folding keeps the byte length, so the sizes must be equal, and the match must then end at
      // the name's end.
      return text.size() == name.size() && MatchPieceAt(name, 0, text) == name.size();
    case Glob:
      break;
  }
  // pieces[0]*pieces[1]*...*pieces[n-1], n >= 2: the first is a prefix,
  // the last a suffix, the ones between found leftmost in order.
  std::size_t pos = MatchPieceAt(name, 0, pieces.front());
  if (pos == kNoMatch) return false;
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    std::size_t end = MatchPieceAt(name, pos, pieces[i]);
    // Each middle piece is searched one character at a time, and the leftmost match leaves the
    // most room for the pieces after it.
    while (end == kNoMatch && pos < name.size()) {
      pos += CharLength(name, pos);
      end = MatchPieceAt(name, pos, pieces[i]);
    }
    if (end == kNoMatch) return false;
    pos = end;
  }
  const std::string& last = pieces.back();
  // The last piece must fit in what is left and end exactly at the name's end: for a.ini and
  // *.ini, offset 0 fails and offset 1 matches.
  if (last.size() > name.size() - pos) return false;
  for (;; pos += CharLength(name, pos)) {
    if (MatchPieceAt(name, pos, last) == name.size()) return true;
    if (pos >= name.size()) return false;
  }
}

}  // namespace exclusion_detail

TreeWalkFilter::TreeWalkFilter(const ExclusionMatcher* matcher, std::uint32_t tree)
    : TreeWalkFilter(nullptr) {
  // With no matcher, no tree for this root or no key patterns, patterns_ stays null, and Begin
  // leaves the walk dead.
  if (matcher == nullptr) return;
  const ExclusionMatcher::Tree* rules = matcher->FindTree(tree);
  if (rules != nullptr && !rules->keyPatterns.empty()) patterns_ = &rules->keyPatterns;
}

// Not started yet: like a level no rule reaches.
TreeWalkFilter::TreeWalkFilter(const std::vector<Pattern>* patterns)
    : patterns_(patterns), deadDepth_(1) {}

// Records a position at the current level once; a position past the last part completes the
// pattern and lowers covering to its rule index if that is smaller.
void TreeWalkFilter::Add(std::uint32_t pattern, std::uint32_t part, int& covering) {
  const Pattern& rule = (*patterns_)[pattern];
  // Duplicates are looked for only in the current level, since '**' and different parents can
  // reach the same position.
  for (std::size_t i = levelStart_.back(); i < positions_.size(); ++i) {
    if (positions_[i].pattern == pattern && positions_[i].part == part) return;
  }
  positions_.push_back(Position{pattern, part});
  if (part == rule.parts.size()) {
    if (covering == kNoRule || rule.rule < covering) covering = rule.rule;
    return;
  }
  // '**' may stand for no name at all.
  if (rule.parts[part].type == exclusion_detail::Part::AnyDepth) Add(pattern, part + 1, covering);
}

// Resets to the root: level 0 holds every pattern at part 0, plus the parts after any leading
// '**'. A pattern with no names, or with '**' alone, covers the root itself.
int TreeWalkFilter::Begin() {
  positions_.clear();
  levelStart_.clear();
  deadDepth_ = 0;
  if (patterns_ == nullptr) {
    deadDepth_ = 1;
    return kNoRule;
  }
  levelStart_.push_back(0);
  int covering = kNoRule;
  for (std::uint32_t pattern = 0; pattern < patterns_->size(); ++pattern) Add(pattern, 0, covering);
  return covering;
}

int TreeWalkFilter::Start(std::string_view path) {
  int covering = Begin();
  // A rule covering the root covers every path.
  if (covering != kNoRule) return covering;
  ForEachName(path, [&](std::string_view name) {
    covering = Enter(name);
    // Returning true stops the walk at the first covered level; below a level with no positions,
    // Enter keeps returning kNoRule.
    return covering != kNoRule;
  });
  return covering;
}

// Builds the next level from the parent's positions: a '**' stays at its part, and Add also moves
// it past the '**'. A matching part moves on by one, and completed positions are not carried
// further.
int TreeWalkFilter::Step(std::string_view name) {
  const std::size_t parentStart = levelStart_.back();
  const std::size_t parentEnd = positions_.size();
  // The new level starts where the parent's ends, so positions_ holds all levels back to back.
  levelStart_.push_back(parentEnd);
  int covering = kNoRule;
  for (std::size_t i = parentStart; i < parentEnd; ++i) {
    const Position position = positions_[i];
    const Pattern& rule = (*patterns_)[position.pattern];
    if (position.part == rule.parts.size()) continue;
    const exclusion_detail::Part& part = rule.parts[position.part];
    if (part.type == exclusion_detail::Part::AnyDepth) {
      Add(position.pattern, position.part, covering);  // '**' takes this name too
    } else if (part.Matches(name)) {
      Add(position.pattern, position.part + 1, covering);
    }
  }
  return covering;
}

int TreeWalkFilter::Enter(std::string_view name) {
  // Below a dead level every name is dead too, and only the depth is counted.
  if (deadDepth_ > 0) {
    ++deadDepth_;
    return kNoRule;
  }
  const int covering = Step(name);
  // A covered or empty level is removed at once; only an empty one counts as a dead depth.
  if (covering != kNoRule || TopLevelEmpty()) {
    positions_.resize(levelStart_.back());
    levelStart_.pop_back();
    if (covering == kNoRule) ++deadDepth_;
  }
  return covering;
}

// Undoes one Enter, taking a dead depth first, else the top level's positions; level 0 is never
// removed.
void TreeWalkFilter::Leave() {
  if (deadDepth_ > 0) {
    --deadDepth_;
    return;
  }
  if (levelStart_.size() <= 1) return;
  positions_.resize(levelStart_.back());
  levelStart_.pop_back();
}

// False before Begin, inside a dead level, or when there are no patterns.
bool TreeWalkFilter::Active() const { return deadDepth_ == 0 && !levelStart_.empty(); }

ExclusionMatcher::Part ExclusionMatcher::CompilePart(const std::string& name, bool valueName) {
  Part part;
  // '**' means any depth only in key paths; in a value name it becomes a glob of empty pieces,
  // which matches every name.
  if (name == "**" && !valueName) {
    part.type = Part::AnyDepth;
    return part;
  }
  if (name == "*") {
    part.type = Part::AnyName;
    return part;
  }
  const std::string lowered = mbcs::ToLowerLatin(name);
  std::size_t start = 0;
  // Each '*' ends a piece: a*b gives the pieces a and b.
  for (std::size_t pos = 0; pos < lowered.size(); pos += mbcs::CharLength(lowered, pos)) {
    if (lowered[pos] == '*') {
      part.pieces.push_back(lowered.substr(start, pos - start));
      start = pos + 1;
    }
  }
  // With no '*' the name is a literal; otherwise the text after the last '*' is the final piece,
  // so a glob has at least two pieces.
  if (part.pieces.empty()) {
    part.type = Part::Literal;
    part.text = lowered;
  } else {
    part.type = Part::Glob;
    part.pieces.push_back(lowered.substr(start));
  }
  return part;
}

// Each place of each rule becomes one pattern tagged with the rule's index, and that index is what
// the lowest-rule comparisons use.
ExclusionMatcher::ExclusionMatcher(const ExclusionRules& rules) : ruleCount_(rules.Size()) {
  for (std::size_t index = 0; index < rules.Size(); ++index) {
    const ExclusionRule& rule = rules.Rules()[index];
    for (const RulePlace& place : rule.Places) {
      Tree* tree = nullptr;
      for (Tree& existing : trees_) {
        if (existing.root == place.Root) tree = &existing;
      }
      if (tree == nullptr) {
        trees_.push_back(Tree());
        tree = &trees_.back();
        tree->root = place.Root;
      }
      Pattern pattern;
      pattern.rule = static_cast<int>(index);
      ForEachName(place.Path, [&](std::string_view name) {
        pattern.parts.push_back(CompilePart(std::string(name), false));
        return false;
      });
      // A value rule's pattern also carries its compiled value name and goes into the value list.
      if (rule.Kind == RuleKind::Value) {
        pattern.value = CompilePart(rule.ValueName, true);
        tree->valuePatterns.push_back(std::move(pattern));
      } else {
        tree->keyPatterns.push_back(std::move(pattern));
      }
    }
  }
}

const ExclusionMatcher::Tree* ExclusionMatcher::FindTree(std::uint32_t root) const {
  for (const Tree& tree : trees_) {
    if (tree.root == root) return &tree;
  }
  return nullptr;
}

int ExclusionMatcher::MatchKey(std::uint32_t root, std::string_view keyPath) const {
  // Each call runs a fresh walk from the root, and MatchFilePath uses the same key patterns with a
  // tree number in place of a root.
  return TreeWalkFilter(this, root).Start(keyPath);
}

int ExclusionMatcher::MatchFilePath(std::uint32_t tree, std::string_view relativePath) const {
  return MatchKey(tree, relativePath);
}

int ExclusionMatcher::MatchValue(std::uint32_t root, std::string_view keyPath,
                                 std::string_view valueName) const {
  // A key rule covering the key or any ancestor wins before any value pattern is tried.
  const int keyRule = MatchKey(root, keyPath);
  if (keyRule != kNoRule) return keyRule;
  const Tree* tree = FindTree(root);
  if (tree == nullptr || tree->valuePatterns.empty()) return kNoRule;

  // The value patterns' key paths must match the whole key path: every
  // level is kept, and only the positions complete at the last one count.
  TreeWalkFilter walk(&tree->valuePatterns);
  walk.Begin();
  const bool dead = ForEachName(keyPath, [&](std::string_view name) {
    // Step keeps every level, covered ones included, because a value pattern only counts once the
    // whole key path has been matched.
    walk.Step(name);
    return walk.TopLevelEmpty();
  });
  // Some level had no positions left, so no value pattern can reach the end of the key path.
  if (dead) return kNoRule;

  int covering = kNoRule;
  // Only positions at the last level count: a value pattern for a\b does not match values under
  // a\b\c.
  for (std::size_t i = walk.levelStart_.back(); i < walk.positions_.size(); ++i) {
    const Pattern& pattern = tree->valuePatterns[walk.positions_[i].pattern];
    if (walk.positions_[i].part != pattern.parts.size()) continue;
    if (!pattern.value.Matches(valueName)) continue;
    // The lowest matching rule index wins: if rules 3 and 1 both match, the result is 1.
    if (covering == kNoRule || pattern.rule < covering) covering = pattern.rule;
  }
  return covering;
}
