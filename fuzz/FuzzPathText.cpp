// The character-stepping text helpers (UTF-8, common/MbcsText.h) and the
// path helpers on arbitrary bytes, well-formed or not. The input is a
// folder and a name separated by the first zero byte (neither can hold a
// zero in a real path); without a zero the name is empty.
//
// Invariants that hold for every input:
//   - backslash searches return only character starts (never a byte inside
//     a character), and exactly the first / last such backslash;
//   - trims remove whole characters of the trimmed kind and stop at the
//     first other character;
//   - lower-casing keeps length and characters of several bytes, and is
//     stable;
//   - substring search matches only at character starts, first match;
//   - WholeCharPrefixLength is the longest prefix of whole characters;
//   - AppendPath and CombinePath keep their parts and put exactly one
//     separator between them, and joining twice is stable: a separator is
//     never part of a character, not even after a lone lead byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "MbcsText.h"
#include "PathJoin.h"

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr std::size_t kExhaustiveLength = 512;

// Bytes in the character a UTF-8 lead byte opens (C0-DF two, E0-EF three,
// F0 and above four), 1 for any other byte.
std::size_t SequenceLength(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Character starts, walking from the first byte: a lead byte followed by
// all its continuation bytes (10xxxxxx) opens one character; any other
// byte is a character of its own. The last entry is text.size().
std::vector<bool> CharacterStarts(const std::string& text) {
  std::vector<bool> starts(text.size() + 1, false);
  std::size_t pos = 0;
  while (pos < text.size()) {
    starts[pos] = true;
    std::size_t length = SequenceLength(static_cast<unsigned char>(text[pos]));
    if (pos + length > text.size()) length = 1;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) length = 1;
    }
    pos += length;
  }
  starts[text.size()] = true;
  return starts;
}

bool IsSingleByteCharAt(const std::vector<bool>& starts, std::size_t pos) {
  return starts[pos] && starts[pos + 1];
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsBackslash(char c) { return c == '\\'; }

void CheckBackslashSearch(const std::string& text) {
  const std::vector<bool> starts = CharacterStarts(text);
  std::size_t expectedLast = npos;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (starts[pos] && text[pos] == '\\') expectedLast = pos;
  }
  Require(mbcs::FindLastBackslash(text) == expectedLast,
          "FindLastBackslash returns the last backslash that starts a character");
  // Every start position is tried on short texts; the search is linear,
  // so longer ones would make each run quadratic.
  std::size_t lastFrom = text.size() <= kExhaustiveLength ? text.size() : 0;
  for (std::size_t from = 0; from <= lastFrom; ++from) {
    if (!starts[from]) continue;
    std::size_t expected = npos;
    for (std::size_t pos = from; pos < text.size(); ++pos) {
      if (starts[pos] && text[pos] == '\\') {
        expected = pos;
        break;
      }
    }
    Require(mbcs::FindNextBackslash(text, from) == expected,
            "FindNextBackslash returns the first backslash that starts a character");
  }
}

// trimmed must be text with a run of single-byte characters of the kind
// taken off its end, and must not end in another such character.
template <typename Kind>
void CheckTrailingTrim(const std::string& text, const std::string& trimmed, Kind isKind) {
  const std::vector<bool> starts = CharacterStarts(text);
  Require(trimmed.size() <= text.size() && text.compare(0, trimmed.size(), trimmed) == 0,
          "a trailing trim keeps a prefix");
  Require(starts[trimmed.size()], "a trailing trim never cuts a character");
  for (std::size_t pos = trimmed.size(); pos < text.size(); ++pos) {
    Require(IsSingleByteCharAt(starts, pos) && isKind(text[pos]),
            "a trailing trim removes only characters of its kind");
  }
  if (!trimmed.empty()) {
    std::size_t last = trimmed.size() - 1;
    Require(!(IsSingleByteCharAt(starts, last) && isKind(text[last])),
            "a trailing trim removes the whole run");
  }
}

template <typename Kind>
void CheckLeadingTrim(const std::string& text, const std::string& trimmed, Kind isKind) {
  const std::vector<bool> starts = CharacterStarts(text);
  Require(trimmed.size() <= text.size() &&
              text.compare(text.size() - trimmed.size(), npos, trimmed) == 0,
          "a leading trim keeps a suffix");
  std::size_t cut = text.size() - trimmed.size();
  for (std::size_t pos = 0; pos < cut; ++pos) {
    Require(IsSingleByteCharAt(starts, pos) && isKind(text[pos]),
            "a leading trim removes only characters of its kind");
  }
  if (cut < text.size()) {
    Require(!(IsSingleByteCharAt(starts, cut) && isKind(text[cut])),
            "a leading trim removes the whole run");
  }
}

void CheckTrims(const std::string& text) {
  std::string t = text;
  mbcs::TrimTrailingBackslashes(t);
  CheckTrailingTrim(text, t, IsBackslash);
  t = text;
  mbcs::TrimTrailingWhiteSpace(t);
  CheckTrailingTrim(text, t, IsBlank);
  t = text;
  mbcs::TrimLeadingBackslashes(t);
  CheckLeadingTrim(text, t, IsBackslash);
  t = text;
  mbcs::TrimLeadingWhiteSpace(t);
  CheckLeadingTrim(text, t, IsBlank);

  std::string both = text;
  mbcs::TrimBackslashes(both);
  std::string again = both;
  mbcs::TrimBackslashes(again);
  Require(again == both, "TrimBackslashes is stable");
  both = text;
  mbcs::TrimWhiteSpace(both);
  again = both;
  mbcs::TrimWhiteSpace(again);
  Require(again == both, "TrimWhiteSpace is stable");
}

void CheckLowerCase(const std::string& text) {
  const std::string lowered = mbcs::ToLowerLatin(text);
  Require(lowered.size() == text.size(), "lower-casing keeps the length");
  Require(CharacterStarts(lowered) == CharacterStarts(text),
          "lower-casing keeps the character boundaries");
  const std::vector<bool> starts = CharacterStarts(text);
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    bool latinCapital = IsSingleByteCharAt(starts, pos) && text[pos] >= 'A' && text[pos] <= 'Z';
    char expected = latinCapital ? static_cast<char>(text[pos] - 'A' + 'a') : text[pos];
    Require(lowered[pos] == expected, "only single-byte Latin capitals change");
  }
  Require(mbcs::ToLowerLatin(lowered) == lowered, "lower-casing is stable");
  Require(mbcs::CompareNoCase(text, lowered) == 0, "a text equals its lower case, case ignored");
  Require(mbcs::StartsWithNoCase(lowered, text), "a text starts with itself, case ignored");
}

void CheckSearch(const std::string& text, const std::string& needle) {
  const std::vector<bool> starts = CharacterStarts(text);
  std::size_t expected = npos;
  for (std::size_t pos = 0; pos + needle.size() <= text.size(); ++pos) {
    if (starts[pos] && text.compare(pos, needle.size(), needle) == 0) {
      expected = pos;
      break;
    }
  }
  Require(mbcs::FindText(text, needle) == expected,
          "FindText returns the first match that starts a character");

  int forward = mbcs::CompareNoCase(text, needle);
  int backward = mbcs::CompareNoCase(needle, text);
  Require(forward == -backward, "CompareNoCase is antisymmetric");
}

void CheckWholeCharPrefix(const std::string& text) {
  const std::vector<bool> starts = CharacterStarts(text);
  std::size_t lastLimit = text.size() <= kExhaustiveLength ? text.size() + 1 : 2;
  for (std::size_t limit = 0; limit <= lastLimit; ++limit) {
    std::size_t length = mbcs::WholeCharPrefixLength(text, limit);
    Require(length <= limit && length <= text.size() && starts[length],
            "WholeCharPrefixLength ends on a character boundary within the limit");
    std::size_t next = length + 1;
    while (next <= text.size() && !starts[next]) ++next;
    Require(length == text.size() || next > limit,
            "WholeCharPrefixLength takes every whole character that fits");
  }
}

void CheckAppendPath(const std::string& folder, const std::string& name) {
  const std::string joined = AppendPath(folder, name);
  if (folder.empty()) {
    Require(joined == name, "AppendPath with no folder gives the name");
    return;
  }
  Require(joined.compare(0, folder.size(), folder) == 0, "AppendPath keeps the folder");
  const std::string skipped = !name.empty() && name[0] == '\\' ? name.substr(1) : name;
  Require(joined.size() >= skipped.size() &&
              joined.compare(joined.size() - skipped.size(), npos, skipped) == 0,
          "AppendPath keeps the name, at most one leading backslash skipped");
  Require(joined.size() - folder.size() - skipped.size() <= 1, "AppendPath adds at most one byte");
  const std::string withSeparator = AppendPath(folder, "");
  Require(mbcs::FindLastBackslash(withSeparator) + 1 == withSeparator.size(),
          "AppendPath with an empty name ends in a real separator");
  Require(AppendPath(withSeparator, name) == joined, "AppendPath after AppendPath(folder, \"\")");
}

void CheckCombinePath(const std::string& folder, const std::string& name) {
  const std::string joined = CombinePath(folder, name);
  std::string head = folder;
  mbcs::TrimWhiteSpace(head);
  mbcs::TrimTrailingBackslashes(head);
  Require(joined.compare(0, head.size(), head) == 0 && joined.size() > head.size() &&
              joined[head.size()] == '\\',
          "CombinePath starts with the trimmed folder and one backslash");
  const std::string tail = joined.substr(head.size() + 1);
  Require(tail.empty() || tail[0] != '\\', "CombinePath leaves no backslash after the separator");
  Require(name.find(tail) != npos, "CombinePath takes the name's bytes unchanged");

  const std::string folderOnly = CombinePath(folder, "");
  Require(mbcs::FindLastBackslash(folderOnly) + 1 == folderOnly.size(),
          "CombinePath with an empty name ends in a real separator");
  Require(CombinePath(folderOnly, name) == joined, "CombinePath after CombinePath(folder, \"\")");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string folder = input.substr(0, split);
  const std::string name = split == npos ? std::string() : input.substr(split + 1);

  CheckBackslashSearch(folder);
  CheckTrims(folder);
  CheckLowerCase(folder);
  CheckSearch(folder, name);
  CheckSearch(mbcs::ToLowerLatin(folder), mbcs::ToLowerLatin(name));
  CheckWholeCharPrefix(folder);
  CheckAppendPath(folder, name);
  CheckCombinePath(folder, name);
  return 0;
}
