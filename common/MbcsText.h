// Double-byte aware text primitives for narrow strings in the system code
// page (GBK on the target systems). Portable: no windows.h. The code page's
// lead-byte rule comes from IsLeadByte, which each build links from one of
// LeadByteWin32.cpp (the running system's code page) or LeadByteGbk.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace mbcs {

// True when c starts a double-byte character in the code page in force.
bool IsLeadByte(unsigned char c);

// Byte length (1 or 2) of the character starting at pos. A lead byte at the
// very end of the text counts as one byte.
std::size_t CharLength(const std::string& text, std::size_t pos);

// Positions of backslashes that are real separators, never the trail byte
// of a double-byte character. std::string::npos when there is none.
std::size_t FindNextBackslash(const std::string& text, std::size_t from = 0);
std::size_t FindLastBackslash(const std::string& text);

// Trims by characters: a double-byte character ending in 0x5C or 0x20 is
// never cut.
void TrimTrailingBackslashes(std::string& text);
void TrimLeadingBackslashes(std::string& text);
void TrimTrailingWhiteSpace(std::string& text);
void TrimLeadingWhiteSpace(std::string& text);
void TrimWhiteSpace(std::string& text);  // both ends
// Every backslash taken off both ends.
void TrimBackslashes(std::string& text);

// Latin letters A-Z lowered; bytes of double-byte characters untouched.
std::string ToLowerLatin(const std::string& text);

// First occurrence of needle in text that starts on a character boundary
// of text. An empty needle matches at 0.
std::size_t FindText(const std::string& text, const std::string& needle);

// Compares with Latin letters folded to lower case, double-byte characters
// exactly. <0, 0, >0 like strcmp.
int CompareNoCase(const std::string& a, const std::string& b);

// True when text starts with prefix, Latin letter case ignored.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);

// Largest length <= limit that does not split a double-byte character.
std::size_t WholeCharPrefixLength(const std::string& text, std::size_t limit);

}  // namespace mbcs
