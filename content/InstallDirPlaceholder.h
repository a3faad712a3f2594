// The install-directory placeholders: the builder stores the install
// directory in captured string data as a placeholder, the launcher puts its
// own folder in its place. Portable: no windows.h. The 8.3 spelling of a
// folder comes from the system, so the Windows side looks it up and hands
// it in. Texts and data are the inner form (UTF-8; string data with one
// zero byte per zero unit, RegistryStringData.h), whatever form the
// content file stores them in.
//
// One placeholder per spelling that installers write:
//   "%CIDir%"        C:\Apps\Tool          the folder as named
//   "%CIDirShort%"   C:\APPS~1\Tool        its 8.3 short form
//   "%CIDirSlash%"   C:/Apps/Tool          forward slashes
//   "%CIDirDouble%"  C:\\Apps\\Tool        doubled backslashes
//
// Capture replaces every occurrence of a spelling that stands at folder
// boundaries (see PutCIDir); restore replaces every placeholder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CodePageText.h"

extern const char kCIDirPlaceholder[];        // "%CIDir%"
extern const char kCIDirShortPlaceholder[];   // "%CIDirShort%"
extern const char kCIDirSlashPlaceholder[];   // "%CIDirSlash%"
extern const char kCIDirDoublePlaceholder[];  // "%CIDirDouble%"

// Registry value types whose data is text.
constexpr std::uint32_t kContentRegSz = 1;        // REG_SZ
constexpr std::uint32_t kContentRegExpandSz = 2;  // REG_EXPAND_SZ
constexpr std::uint32_t kContentRegMultiSz = 7;   // REG_MULTI_SZ

// One way of writing a folder, and the placeholder that stands for it.
struct FolderSpelling {
  const char* Placeholder;
  std::string Text;
};

// The four spellings of folder, in the order of the table above. Trailing
// backslashes are taken off folder and shortForm. shortForm is the 8.3
// spelling the system gives for the folder; empty where it gives none, and
// then the short placeholder stands for the folder as named. Slashes and
// doubled backslashes replace real backslashes only, never a byte inside a
// character.
std::vector<FolderSpelling> SpellingsOf(const std::string& folder,
                                        const std::string& shortForm = std::string());

// Capture: replaces every occurrence of a spelling of the install directory
// in text, Latin letter case ignored, by that spelling's placeholder. An
// occurrence counts only at folder boundaries:
//   - it begins at the start of text, or after a backslash, a slash, a
//     double quote, ';', ',', '=', a space or another character that a file
//     name cannot hold (< > : | ? * and control characters);
//   - it ends at the end of text, or before one of those characters other
//     than '=' and the space.
// So C:\Apps\Tools is not C:\Apps\Tool, and the drive root D: does not
// match inside Record:on. Characters are whole: a match never begins or
// ends inside a character of several bytes. Where two spellings match at one
// place the earlier in the table wins, so a short form that is the folder
// itself (no part longer than 8.3) is stored as "%CIDir%". An empty
// spelling matches nothing. The text around each occurrence keeps its
// bytes. True when it replaced something.
bool PutCIDir(std::string& text, const std::vector<FolderSpelling>& installDir);
bool PutCIDir(std::string& text, const std::string& installDir);  // no short form

// The matcher under PutCIDir, for any replacement: every occurrence of a
// spelling's Searched text, at folder boundaries and with Latin letter case
// ignored exactly as PutCIDir finds them (the earlier spelling winning
// where two match at one place), becomes its Replacement, in one pass, so
// a replacement is never searched again. An empty Searched matches
// nothing. With drive set, a path on drive.From that no spelling covers
// ("E:\...", "E:/...", the letter at a boundary as a spelling's start
// would be, then ':' and a backslash or slash) gets the letter drive.To,
// in the case it was written in. found, when given, tells per spelling
// whether it occurred. True when something was replaced.
struct SpellingReplacement {
  std::string Searched;
  std::string Replacement;
};
struct DriveLetterChange {
  char From = 0;  // 0: no drive-letter rule
  char To = 0;
};
bool ReplaceSpellingsAtBoundaries(std::string& text, const std::vector<SpellingReplacement>& spellings,
                                  const DriveLetterChange& drive = DriveLetterChange(),
                                  std::vector<bool>* found = nullptr);

// A folder moved: each spelling of from (SpellingsOf) becomes the same
// spelling of to, by the rules above, in one pass.
bool MoveFolderSpellings(std::string& text, const std::vector<FolderSpelling>& from,
                         const std::vector<FolderSpelling>& to,
                         const DriveLetterChange& drive = DriveLetterChange());

// Restore: replaces every placeholder in text (exact bytes, letter case
// included) by the matching spelling of the folder, in one pass: a folder
// whose name holds a placeholder's text is not expanded again. True when
// it replaced something.
bool ExpandCIDir(std::string& text, const std::vector<FolderSpelling>& folder);
bool ExpandCIDir(std::string& text, const std::string& folder);  // no short form

// Capture, on a value's data by its type:
//   REG_SZ         the text before the first zero; the data keeps the size
//                  the registry reported (the new text, then zeros), grown
//                  to the new text and one zero when the text outgrew it;
//   REG_EXPAND_SZ  the text before the first zero, then exactly one zero;
//   REG_MULTI_SZ   each string between zeros; the list then ends in two
//                  zeros and is exactly as long as its strings need.
// Data without an occurrence, and every other type, keep their bytes.
// True when something was replaced.
bool PutCIDirInData(std::uint32_t type, std::vector<unsigned char>& data,
                    const std::vector<FolderSpelling>& installDir);

// The same, with the size a relocated REG_SZ keeps counted in codePage's
// bytes: the new text, then as many zeros as keep the old data's length in
// that code page (at least one). The earlier builds counted the length the
// registry reported in the code page, so the content file's code-page form
// stays byte for byte what they wrote. Text the code page cannot hold goes
// to the Unicode form, and its size counts as in the version above.
bool PutCIDirInData(std::uint32_t type, std::vector<unsigned char>& data,
                    const std::vector<FolderSpelling>& installDir, const CodePageText& lengthIn);

// Restore, on a value's data by its type. REG_SZ always becomes its text,
// expanded, and one zero (data without bytes stays without bytes).
// REG_EXPAND_SZ and REG_MULTI_SZ that hold a placeholder are expanded and
// terminated as PutCIDirInData terminates them; without one they keep
// their bytes, as does every other type. True when it replaced something.
bool ExpandCIDirInData(std::uint32_t type, std::vector<unsigned char>& data,
                       const std::vector<FolderSpelling>& folder);

// First occurrence of needle in text with Latin letter case ignored, on a
// character boundary of text; npos when there is none. Lower-casing keeps
// byte positions, so the offset holds in the original text.
std::size_t FindTextNoCase(const std::string& text, const std::string& needle);

// The bytes of a REG_SZ buffer up to its first zero (all of them without one).
std::string TextBeforeFirstZero(const std::vector<unsigned char>& data);
