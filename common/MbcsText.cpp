/*
 * Text helpers for UTF-8 that move by whole characters. CharLength is the one step that every
 * search, trailing trim, lower-casing and prefix measure uses. Trailing trims walk forward from
 * the start, because a byte met from the end cannot tell where its character begins. Leading trims
 * step byte by byte, since the characters they remove are all single ASCII bytes.
 */
#include "MbcsText.h"

namespace mbcs {
namespace {

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char LowerLatin(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Start of the trailing run of characters that satisfy isTrimmed. Walks
// forward so that a trail byte is never looked at on its own.
template <typename Predicate>
std::size_t TrailingRunStart(const std::string& text, Predicate isTrimmed) {
  // The default of text.size() means nothing is erased when the text does not end in a trimmed
  // character.
  std::size_t runStart = text.size();
  bool inRun = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = CharLength(text, pos);
    // Only a one-byte character can be trimmed, so any multibyte character ends a run.
    bool trimmed = len == 1 && isTrimmed(static_cast<unsigned char>(text[pos]));
    if (trimmed && !inRun) {
      runStart = pos;
      inRun = true;
    } else if (!trimmed) {
      // A character that is not trimmed resets the run, so only the final run counts. For "\a\"
      // the run starts at 2 and "\a" is kept.
      inRun = false;
    }
    pos += len;
  }
  return inRun ? runStart : text.size();
}

template <typename Predicate>
void TrimLeading(std::string& text, Predicate isTrimmed) {
  // The first byte of a text always starts a character, and a trimmed
  // character is a single byte, so stepping byte by byte is safe here.
  std::size_t pos = 0;
  // The lead-byte test stops the trim at a multibyte character before the predicate is consulted.
  while (pos < text.size() && !IsLeadByte(static_cast<unsigned char>(text[pos])) &&
         isTrimmed(static_cast<unsigned char>(text[pos]))) {
    ++pos;
  }
  text.erase(0, pos);
}

bool IsBackslash(unsigned char c) { return c == '\\'; }

}  // namespace

bool IsLeadByte(unsigned char c) { return c >= 0xC0; }

std::size_t CharLength(const std::string& text, std::size_t pos) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  // Bytes below 0xC0 include ASCII and stray continuation bytes (0x80 to 0xBF), and each is
  // stepped as one byte.
  if (lead < 0xC0) return 1;
  // For example, E4 gives 3, F0 gives 4 and C3 gives 2.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // A sequence cut short by the end of the text counts as one byte. "\xC3" alone gives 0 + 2 > 1,
  // so the length is 1.
  if (pos + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    // A missing continuation byte also falls back to a length of one, so the next byte is examined
    // on its own.
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

std::size_t FindNextBackslash(const std::string& text, std::size_t from) {
  // from must be a character boundary.
  for (std::size_t pos = from; pos < text.size(); pos += CharLength(text, pos)) {
    if (text[pos] == '\\') return pos;
  }
  return std::string::npos;
}

std::size_t FindLastBackslash(const std::string& text) {
  std::size_t found = std::string::npos;
  // The whole text is scanned and the last backslash found on a boundary is kept.
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
    if (text[pos] == '\\') found = pos;
  }
  return found;
}

void TrimTrailingBackslashes(std::string& text) {
  text.erase(TrailingRunStart(text, IsBackslash));
}

void TrimLeadingBackslashes(std::string& text) { TrimLeading(text, IsBackslash); }

void TrimTrailingWhiteSpace(std::string& text) { text.erase(TrailingRunStart(text, IsBlank)); }

void TrimLeadingWhiteSpace(std::string& text) { TrimLeading(text, IsBlank); }

void TrimWhiteSpace(std::string& text) {
  // The tail is trimmed first, so the leading erase does not move the position the trailing trim
  // computed.
  TrimTrailingWhiteSpace(text);
  TrimLeadingWhiteSpace(text);
}

void TrimBackslashes(std::string& text) {
  TrimTrailingBackslashes(text);
  TrimLeadingBackslashes(text);
}

std::string ToLowerLatin(const std::string& text) {
  std::string lowered = text;
  for (std::size_t pos = 0; pos < lowered.size();) {
    std::size_t len = CharLength(lowered, pos);
    // Multibyte characters are left as they are, so É (C3 89) is unchanged.
    if (len == 1) lowered[pos] = LowerLatin(lowered[pos]);
    pos += len;
  }
  return lowered;
}

std::size_t FindText(const std::string& text, const std::string& needle) {
  if (needle.size() > text.size()) return std::string::npos;
  // A match is tried only at character boundaries, so a needle that would start at a continuation
  // byte is skipped. An empty needle matches at 0, even in empty text.
  for (std::size_t pos = 0; pos + needle.size() <= text.size(); pos += CharLength(text, pos)) {
    if (text.compare(pos, needle.size(), needle) == 0) return pos;
  }
  return std::string::npos;
}

int CompareNoCase(const std::string& a, const std::string& b) {
  const std::string la = ToLowerLatin(a);
  const std::string lb = ToLowerLatin(b);
  int order = la.compare(lb);
  // The result of std::string::compare is reduced to -1, 0 or 1.
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  // The last suffix.size() bytes are compared, and a suffix longer than the text fails at once, as
  // "ttf" against ".ttf" does.
  return suffix.size() <= text.size() && CompareNoCase(text.substr(text.size() - suffix.size()), suffix) == 0;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  // The prefix must end on a boundary of text. For "A" + 乗 with the prefix "A\xE4", the
  // whole-character length is 1, not 2, so the result is false.
  if (WholeCharPrefixLength(text, prefix.size()) != prefix.size()) return false;
  return CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::size_t WholeCharPrefixLength(const std::string& text, std::size_t limit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = CharLength(text, pos);
    // The loop stops before a character that would reach past limit. For "ab乗c", a limit of 3
    // gives 2 and a limit of 5 gives 5.
    if (pos + len > limit) break;
    pos += len;
  }
  return pos;
}

}  // namespace mbcs
