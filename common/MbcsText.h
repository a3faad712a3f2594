// Character-aware text primitives for the programs' inner text, UTF-8
// (UnicodeText.h). Portable: no windows.h. They step by whole characters,
// so a search or a trim never lands inside one. (Until the programs went
// Unicode their text was in the code page, GBK, whose second byte may be
// 0x5C; UTF-8 never puts an ASCII byte inside a character, but the
// stepping keeps every caller honest about boundaries all the same.)
#pragma once

#include <cstddef>
#include <string>

namespace mbcs {

// True when c starts a character of more than one byte.
bool IsLeadByte(unsigned char c);

// Byte length (1 to 4) of the character starting at pos. A lead byte
// without all its continuation bytes counts as one byte.
std::size_t CharLength(const std::string& text, std::size_t pos);

// Positions of backslashes that are real separators, never a byte inside
// a character. std::string::npos when there is none.
std::size_t FindNextBackslash(const std::string& text, std::size_t from = 0);
std::size_t FindLastBackslash(const std::string& text);

// Trims by characters: a character is never cut.
void TrimTrailingBackslashes(std::string& text);
void TrimLeadingBackslashes(std::string& text);
void TrimTrailingWhiteSpace(std::string& text);
void TrimLeadingWhiteSpace(std::string& text);
void TrimWhiteSpace(std::string& text);  // both ends
// Every backslash taken off both ends.
void TrimBackslashes(std::string& text);

// Latin letters A-Z lowered; every other character untouched.
std::string ToLowerLatin(const std::string& text);

// First occurrence of needle in text that starts on a character boundary
// of text. An empty needle matches at 0.
std::size_t FindText(const std::string& text, const std::string& needle);

// Compares with Latin letters folded to lower case, other characters
// exactly. <0, 0, >0 like strcmp.
int CompareNoCase(const std::string& a, const std::string& b);

// True when text starts with prefix, Latin letter case ignored.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
// True when text ends with suffix, Latin letter case ignored.
bool EndsWithNoCase(const std::string& text, const std::string& suffix);

// Largest length <= limit that does not split a character.
std::size_t WholeCharPrefixLength(const std::string& text, std::size_t limit);

}  // namespace mbcs
