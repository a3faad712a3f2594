#include "InstallDirPlaceholder.h"

#include <algorithm>
#include <cstring>

#include "MbcsText.h"

const char kCIDirPlaceholder[] = "%CIDir%";
const char kCIDirShortPlaceholder[] = "%CIDirShort%";
const char kCIDirSlashPlaceholder[] = "%CIDirSlash%";
const char kCIDirDoublePlaceholder[] = "%CIDirDouble%";

namespace {

// A file name cannot hold these, so a folder's name ends before them. ';'
// and ',' may stand in a name but separate the entries of path lists and
// argument lists, where installers put folders most.
bool EndsFolderName(unsigned char c) {
  return c < 0x20 || (c != 0 && std::strchr("\\/\";,<>:|?*", c) != nullptr);
}

// Before a folder also: "dir=C:\App" and "/x C:\App".
bool MayPrecedeFolder(unsigned char c) { return EndsFolderName(c) || c == '=' || c == ' '; }

// Every real backslash (never a byte inside a character) replaced by with.
std::string ReplaceBackslashes(const std::string& text, const char* with) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = mbcs::CharLength(text, pos);
    if (length == 1 && text[pos] == '\\') {
      out += with;
    } else {
      out.append(text, pos, length);
    }
    pos += length;
  }
  return out;
}

struct SearchedSpelling {
  std::size_t index;  // in the caller's list
  std::string lowered;
};

// Where a spelling (lowered) that matches at pos ends, when the match
// covers whole characters of text and ends at a folder boundary; npos
// otherwise. endsInSeparator tells whether the match's own last character
// may stand before a folder (a drive root's colon does).
std::size_t MatchEnd(const std::string& text, const std::string& loweredText, std::size_t pos,
                     const std::string& spelling, bool& endsInSeparator) {
  const std::size_t end = pos + spelling.size();
  if (end > text.size() || loweredText.compare(pos, spelling.size(), spelling) != 0) {
    return std::string::npos;
  }
  std::size_t at = pos;
  std::size_t lastLength = 0;
  while (at < end) {
    lastLength = mbcs::CharLength(text, at);
    at += lastLength;
  }
  // The spelling ends inside a character of several bytes of the text.
  if (at != end) return std::string::npos;
  if (end < text.size() && (mbcs::CharLength(text, end) != 1 ||
                            !EndsFolderName(static_cast<unsigned char>(text[end])))) {
    return std::string::npos;
  }
  endsInSeparator = lastLength == 1 && MayPrecedeFolder(static_cast<unsigned char>(text[end - 1]));
  return end;
}

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A path on drive at pos of the lowered text: the letter, a colon, then a
// backslash or a slash ("E:\\" included: its first backslash counts).
bool IsPathOnDrive(const std::string& loweredText, std::size_t pos, char drive) {
  return pos + 2 < loweredText.size() && loweredText[pos] == LowerLetter(drive) &&
         loweredText[pos + 1] == ':' && (loweredText[pos + 2] == '\\' || loweredText[pos + 2] == '/');
}

using TextRule = bool (*)(std::string&, const std::vector<FolderSpelling>&);

// The text, then zeros: at least one, and up to size bytes in all.
std::vector<unsigned char> TerminatedText(const std::string& text, std::size_t size) {
  std::vector<unsigned char> data(std::max(text.size() + 1, size), 0);
  std::copy(text.begin(), text.end(), data.begin());
  return data;
}

// The text before the first zero through rule; on a change the data
// becomes the new text and one zero, at least minimumSize bytes (zeros).
bool RelocateText(std::vector<unsigned char>& data, TextRule rule,
                  const std::vector<FolderSpelling>& spellings, std::size_t minimumSize) {
  std::string text = TextBeforeFirstZero(data);
  if (!rule(text, spellings)) return false;
  data = TerminatedText(text, minimumSize);
  return true;
}

bool EndsInTwoZeros(const std::vector<unsigned char>& data) {
  return data.size() >= 2 && data[data.size() - 1] == 0 && data[data.size() - 2] == 0;
}

// Calls visit with each string between zeros, the last one after the
// last zero included (empty when the data ends in a zero).
template <typename Visit>
void ForEachString(const std::vector<unsigned char>& data, Visit visit) {
  for (auto start = data.begin();; ++start) {
    const auto zero = std::find(start, data.end(), 0);
    visit(std::string(start, zero));
    if (zero == data.end()) return;
    start = zero;
  }
}

// Each string between zeros through rule; every zero stays where it
// separates strings, and a changed list ends in two zeros. Two passes,
// the first only measuring, so that a list of many short strings costs
// no more memory than its new bytes.
bool RelocateEachString(std::vector<unsigned char>& data, TextRule rule,
                        const std::vector<FolderSpelling>& spellings) {
  bool changed = false;
  std::size_t size = 2;  // room for the closing zeros
  ForEachString(data, [&](std::string text) {
    if (rule(text, spellings)) changed = true;
    size += text.size() + 1;
  });
  if (!changed) return false;
  std::vector<unsigned char> list;
  list.reserve(size);
  ForEachString(data, [&](std::string text) {
    rule(text, spellings);
    list.insert(list.end(), text.begin(), text.end());
    list.push_back(0);
  });
  // Each string got a zero after it, the last one too: one more than the
  // data had. Take it off again, then close the list.
  list.pop_back();
  while (!EndsInTwoZeros(list)) list.push_back(0);
  data.swap(list);
  return true;
}

bool RelocateData(std::uint32_t type, std::vector<unsigned char>& data, TextRule rule,
                  const std::vector<FolderSpelling>& spellings, std::size_t regSzMinimumSize) {
  switch (type) {
    case kContentRegSz:
      return RelocateText(data, rule, spellings, regSzMinimumSize);
    case kContentRegExpandSz:
      return RelocateText(data, rule, spellings, 0);
    case kContentRegMultiSz:
      return RelocateEachString(data, rule, spellings);
    default:
      return false;
  }
}

}  // namespace

std::vector<FolderSpelling> SpellingsOf(const std::string& folder, const std::string& shortForm) {
  std::string named = folder;
  mbcs::TrimTrailingBackslashes(named);
  std::string shortName = shortForm;
  mbcs::TrimTrailingBackslashes(shortName);
  if (shortName.empty()) shortName = named;
  return {
      {kCIDirPlaceholder, named},
      {kCIDirShortPlaceholder, shortName},
      {kCIDirSlashPlaceholder, ReplaceBackslashes(named, "/")},
      {kCIDirDoublePlaceholder, ReplaceBackslashes(named, "\\\\")},
  };
}

bool ReplaceSpellingsAtBoundaries(std::string& text, const std::vector<SpellingReplacement>& spellings,
                                  const DriveLetterChange& drive, std::vector<bool>* found) {
  if (found != nullptr) found->assign(spellings.size(), false);
  std::vector<SearchedSpelling> searched;
  for (std::size_t index = 0; index < spellings.size(); ++index) {
    if (!spellings[index].Searched.empty()) {
      searched.push_back({index, mbcs::ToLowerLatin(spellings[index].Searched)});
    }
  }
  const bool driveRule = drive.From != 0 && drive.To != 0;
  if (searched.empty() && !driveRule) return false;

  const std::string loweredText = mbcs::ToLowerLatin(text);
  std::string out;
  bool replaced = false;
  bool atBoundary = true;  // the start of the text
  for (std::size_t pos = 0; pos < text.size();) {
    if (atBoundary) {
      const SearchedSpelling* match = nullptr;
      std::size_t end = std::string::npos;
      bool endsInSeparator = false;
      for (const SearchedSpelling& spelling : searched) {
        end = MatchEnd(text, loweredText, pos, spelling.lowered, endsInSeparator);
        if (end != std::string::npos) {
          match = &spelling;
          break;
        }
      }
      if (match != nullptr) {
        out += spellings[match->index].Replacement;
        if (found != nullptr) (*found)[match->index] = true;
        replaced = true;
        atBoundary = endsInSeparator;
        pos = end;
        continue;
      }
      if (driveRule && IsPathOnDrive(loweredText, pos, drive.From)) {
        // The letter keeps the case it was written in.
        const bool upper = text[pos] >= 'A' && text[pos] <= 'Z';
        out += upper ? UpperLetter(drive.To) : LowerLetter(drive.To);
        replaced = true;
        atBoundary = false;
        ++pos;
        continue;
      }
    }
    const std::size_t length = mbcs::CharLength(text, pos);
    atBoundary = length == 1 && MayPrecedeFolder(static_cast<unsigned char>(text[pos]));
    out.append(text, pos, length);
    pos += length;
  }
  if (replaced) text.swap(out);
  return replaced;
}

bool MoveFolderSpellings(std::string& text, const std::vector<FolderSpelling>& from,
                         const std::vector<FolderSpelling>& to, const DriveLetterChange& drive) {
  std::vector<SpellingReplacement> replacements;
  for (std::size_t index = 0; index < from.size() && index < to.size(); ++index) {
    replacements.push_back({from[index].Text, to[index].Text});
  }
  return ReplaceSpellingsAtBoundaries(text, replacements, drive);
}

bool PutCIDir(std::string& text, const std::vector<FolderSpelling>& installDir) {
  std::vector<SpellingReplacement> replacements;
  for (const FolderSpelling& spelling : installDir) {
    replacements.push_back({spelling.Text, spelling.Placeholder});
  }
  return ReplaceSpellingsAtBoundaries(text, replacements);
}

bool PutCIDir(std::string& text, const std::string& installDir) {
  return PutCIDir(text, SpellingsOf(installDir));
}

bool ExpandCIDir(std::string& text, const std::vector<FolderSpelling>& folder) {
  // Byte steps: the placeholders are ASCII and begin with '%', and UTF-8
  // never puts an ASCII byte inside a character, so they find what a walk
  // by characters would find.
  const auto placeholderAt = [&](std::size_t pos) -> const FolderSpelling* {
    if (text[pos] != '%') return nullptr;
    for (const FolderSpelling& spelling : folder) {
      if (text.compare(pos, std::strlen(spelling.Placeholder), spelling.Placeholder) == 0) {
        return &spelling;
      }
    }
    return nullptr;
  };
  // Measured first, so that a long text is allocated once at its new size.
  std::size_t newSize = text.size();
  bool found = false;
  for (std::size_t pos = text.find('%'); pos < text.size();) {
    const FolderSpelling* spelling = placeholderAt(pos);
    if (spelling == nullptr) {
      pos = text.find('%', pos + 1);
      continue;
    }
    found = true;
    newSize += spelling->Text.size();
    newSize -= std::strlen(spelling->Placeholder);
    pos += std::strlen(spelling->Placeholder);
  }
  if (!found) return false;
  std::string out;
  out.reserve(newSize);
  for (std::size_t pos = 0; pos < text.size();) {
    const FolderSpelling* spelling = placeholderAt(pos);
    if (spelling != nullptr) {
      out += spelling->Text;
      pos += std::strlen(spelling->Placeholder);
    } else {
      out += text[pos++];
    }
  }
  text.swap(out);
  return true;
}

bool ExpandCIDir(std::string& text, const std::string& folder) {
  return ExpandCIDir(text, SpellingsOf(folder));
}

bool PutCIDirInData(std::uint32_t type, std::vector<unsigned char>& data,
                    const std::vector<FolderSpelling>& installDir) {
  return RelocateData(type, data, PutCIDir, installDir, data.size());
}

bool PutCIDirInData(std::uint32_t type, std::vector<unsigned char>& data,
                    const std::vector<FolderSpelling>& installDir, const CodePageText& lengthIn) {
  if (type != kContentRegSz) return PutCIDirInData(type, data, installDir);
  const std::vector<unsigned char> original = data;
  if (!PutCIDirInData(type, data, installDir)) return false;
  std::string originalBytes;
  std::string textBytes;
  const std::string text = TextBeforeFirstZero(data);
  if (lengthIn.FromUtf8(std::string_view(reinterpret_cast<const char*>(original.data()), original.size()),
                        originalBytes) &&
      lengthIn.FromUtf8(text, textBytes)) {
    const std::size_t zeros =
        originalBytes.size() > textBytes.size() ? originalBytes.size() - textBytes.size() : 1;
    data.assign(text.begin(), text.end());
    data.insert(data.end(), zeros, 0);
  }
  return true;
}

bool ExpandCIDirInData(std::uint32_t type, std::vector<unsigned char>& data,
                       const std::vector<FolderSpelling>& folder) {
  if (type == kContentRegSz && !data.empty()) {
    // Every restored REG_SZ ends at its first zero and carries exactly one.
    std::string text = TextBeforeFirstZero(data);
    const bool replaced = ExpandCIDir(text, folder);
    data = TerminatedText(text, 0);
    return replaced;
  }
  return RelocateData(type, data, ExpandCIDir, folder, 0);
}

std::size_t FindTextNoCase(const std::string& text, const std::string& needle) {
  return mbcs::FindText(mbcs::ToLowerLatin(text), mbcs::ToLowerLatin(needle));
}

std::string TextBeforeFirstZero(const std::vector<unsigned char>& data) {
  std::size_t length = 0;
  while (length < data.size() && data[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(data.data()), length);
}
