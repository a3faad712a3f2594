/*
 * Turns a settings file's bytes into UTF-8 text tagged with the encoding they came in, and turns
 * that text back into bytes of the same encoding. RelocateTextFile runs the whole path:
 * DecodeListedFile (DecodeTextFile, then perhaps a second reading in the code page),
 * MoveFolderSpellings on the text, EncodeTextFile, and a byte comparison. DecodeTextFile tries, in
 * order, the size limit, a UTF-16 LE mark, a zero byte, a UTF-8 mark, plain UTF-8 or ASCII, and
 * last a code-page reading that must round-trip. The name and head checks let a scan pass over
 * files before decoding them.
 */
#include "TextFileRelocation.h"

#include <algorithm>
#include <cstring>

#include "MbcsText.h"
#include "UnicodeText.h"

namespace {

const unsigned char kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
const unsigned char kUtf16LeMark[] = {0xFF, 0xFE};

bool StartsWith(const unsigned char* bytes, std::size_t size, const unsigned char* mark, std::size_t markSize) {
  // A mark matches only when the buffer holds all of its bytes: a one-byte file 0xFF is no UTF-16
  // mark.
  return size >= markSize && size != 0 && std::memcmp(bytes, mark, markSize) == 0;
}

bool HasZeroByte(const unsigned char* bytes, std::size_t size) {
  // The size test keeps memchr away from an empty buffer, whose data pointer may be null.
  return size != 0 && std::memchr(bytes, 0, size) != nullptr;
}

// from must not exceed bytes.size(); the view points into the vector and is valid only while the
// vector is unchanged.
std::string_view Chars(const std::vector<unsigned char>& bytes, std::size_t from = 0) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from);
}

}  // namespace

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return "UTF-8";
    case TextEncoding::Utf8WithMark:
      return "UTF-8 BOM";
    case TextEncoding::Utf16LeWithMark:
      return "UTF-16 LE";
    case TextEncoding::CodePage:
      break;
  }
  return "代码页";
}

bool MayBeText(const unsigned char* head, std::size_t size) {
  // UTF-16 LE text has a zero byte in every ASCII character, so its mark alone lets it pass; any
  // other head with a zero byte is binary.
  return StartsWith(head, size, kUtf16LeMark, sizeof kUtf16LeMark) || !HasZeroByte(head, size);
}

namespace {

// A name that is only the extension (".dll") is no file of that format.
bool HasExtensionOf(const std::string& fileName, const char* const* extensions, std::size_t count) {
  // The suffix is compared without letter case; the length test makes "a.DLL" binary but a bare
  // ".dll", no longer than its extension, not.
  return std::any_of(extensions, extensions + count, [&](const char* extension) {
    return fileName.size() > std::strlen(extension) && mbcs::EndsWithNoCase(fileName, extension);
  });
}

}  // namespace

bool IsBinaryFormatName(const std::string& fileName) {
  static const char* const kBinaryFormats[] = {
      ".exe", ".dll", ".ocx", ".sys", ".cpl", ".drv", ".scr", ".pdb", ".lib", ".obj", ".msi", ".cab",
      ".zip", ".7z",  ".rar", ".gz",  ".pak", ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".ico", ".cur",
      ".ani", ".ttf", ".ttc", ".otf", ".woff", ".woff2", ".mp3", ".ogg", ".wav", ".mp4", ".avi", ".wmv"};
  return HasExtensionOf(fileName, kBinaryFormats, sizeof kBinaryFormats / sizeof kBinaryFormats[0]);
}

TextEncoding AsciiEncodingOf(const std::string& fileName) {
  static const char* const kUtf8Formats[] = {".json", ".xml", ".js",   ".mjs", ".yaml", ".yml",
                                             ".toml", ".html", ".htm", ".svg", ".config"};
  // For example "Prefs.JSON" gives Utf8 and "settings.ini" gives CodePage; a name that is only
  // ".json" gives CodePage.
  return HasExtensionOf(fileName, kUtf8Formats, sizeof kUtf8Formats / sizeof kUtf8Formats[0])
             ? TextEncoding::Utf8
             : TextEncoding::CodePage;
}

bool DecodeTextFile(const std::vector<unsigned char>& bytes, const CodePageText& codePage,
                    DecodedText& text, TextEncoding asciiEncoding) {
  // The size limit comes first, so an oversized file is refused before any byte is scanned.
  if (bytes.size() > kMaxRelocatedFileSize) return false;
  // The UTF-16 test must come before the zero-byte test, which every UTF-16 file would fail.
  if (StartsWith(bytes.data(), bytes.size(), kUtf16LeMark, sizeof kUtf16LeMark)) {
    // An odd last byte would be lost on the way back.
    if (bytes.size() % 2 != 0) return false;
    text.Encoding = TextEncoding::Utf16LeWithMark;
    text.Utf8 = text::Utf8FromUtf16Le(bytes.data() + 2, bytes.size() - 2);
    return true;
  }
  if (HasZeroByte(bytes.data(), bytes.size())) return false;
  if (StartsWith(bytes.data(), bytes.size(), kUtf8Mark, sizeof kUtf8Mark)) {
    const std::string_view utf8 = Chars(bytes, sizeof kUtf8Mark);
    // After a UTF-8 mark the rest must be valid UTF-8; a file with a mark and invalid bytes is
    // refused, never read in the code page.
    if (!text::IsUtf8(utf8)) return false;
    text.Encoding = TextEncoding::Utf8WithMark;
    text.Utf8.assign(utf8);
    return true;
  }
  const std::string_view chars = Chars(bytes);
  const bool ascii = text::IsAscii(chars);
  // Pure ASCII takes the caller's choice; non-ASCII that is valid UTF-8 is UTF-8. "DataDir=C:\App"
  // from a .json is Utf8, from an .ini it falls through to the code page.
  if (ascii ? asciiEncoding == TextEncoding::Utf8 : text::IsUtf8(chars)) {
    text.Encoding = TextEncoding::Utf8;
    text.Utf8.assign(chars);
    return true;
  }
  // ASCII too: the application reads it in the code page, and a new
  // folder outside ASCII must be written the way it reads.
  std::string back;
  std::string utf8 = codePage.ToUtf8(chars);
  // A reading whose UTF-8 does not encode back to exactly the same bytes is refused, as a rewrite
  // would change bytes the move never touched.
  if (!codePage.FromUtf8(utf8, back) || back != chars) return false;
  text.Encoding = TextEncoding::CodePage;
  text.Utf8.swap(utf8);
  return true;
}

bool DecodeListedFile(const std::vector<unsigned char>& bytes, const CodePageText& codePage,
                      const std::vector<FolderSpelling>& folder, DecodedText& text, TextEncoding asciiEncoding) {
  if (!DecodeTextFile(bytes, codePage, text, asciiEncoding)) return false;
  // Only a plain UTF-8 reading that finds none of the folder's spellings is read again; any other
  // encoding, or a reading that finds one, stands.
  if (text.Encoding != TextEncoding::Utf8 || !SpellingsNamed(text.Utf8, folder).empty()) return true;
  const std::string_view chars = Chars(bytes);
  std::string utf8 = codePage.ToUtf8(chars);
  std::string back;
  // The code-page reading replaces it only when it round-trips and finds a spelling; otherwise the
  // UTF-8 reading stays and the call still succeeds.
  if (!codePage.FromUtf8(utf8, back) || back != chars || SpellingsNamed(utf8, folder).empty()) return true;
  text.Encoding = TextEncoding::CodePage;
  text.Utf8.swap(utf8);
  return true;
}

bool EncodeTextFile(const DecodedText& text, const CodePageText& codePage,
                    std::vector<unsigned char>& bytes) {
  switch (text.Encoding) {
    case TextEncoding::Utf16LeWithMark:
      bytes = text::Utf16LeWithByteOrderMark(text.Utf8);
      return true;
    case TextEncoding::Utf8WithMark:
      bytes.assign(std::begin(kUtf8Mark), std::end(kUtf8Mark));
      bytes.insert(bytes.end(), text.Utf8.begin(), text.Utf8.end());
      return true;
    case TextEncoding::Utf8:
      bytes.assign(text.Utf8.begin(), text.Utf8.end());
      return true;
    case TextEncoding::CodePage:
      break;
  }
  std::string encoded;
  // A character with no code-page spelling fails here and leaves bytes untouched.
  if (!codePage.FromUtf8(text.Utf8, encoded)) return false;
  bytes.assign(encoded.begin(), encoded.end());
  return true;
}

std::vector<const char*> SpellingsNamed(const std::string& utf8, const std::vector<FolderSpelling>& folder) {
  std::vector<SpellingReplacement> searched;
  for (const FolderSpelling& spelling : folder) searched.push_back({spelling.Text, spelling.Placeholder});
  std::vector<bool> found;
  // Replacement runs on a copy, so utf8 is not changed; only the found flags are kept.
  std::string copy = utf8;
  ReplaceSpellingsAtBoundaries(copy, searched, DriveLetterChange(), &found);
  std::vector<const char*> named;
  for (std::size_t index = 0; index < folder.size(); ++index) {
    // found is indexed like folder, so the result keeps the spellings' order.
    if (found[index]) named.push_back(folder[index].Placeholder);
  }
  return named;
}

const char* SpellingName(const char* placeholder) {
  // Placeholders are compared by their text, not their address; any other placeholder is named as
  // the unchanged spelling.
  if (std::strcmp(placeholder, kCIDirShortPlaceholder) == 0) return "8.3";
  if (std::strcmp(placeholder, kCIDirSlashPlaceholder) == 0) return "正斜杠";
  if (std::strcmp(placeholder, kCIDirDoublePlaceholder) == 0) return "双反斜杠";
  return "原样";
}

RelocationOutcome RelocateTextFile(const std::vector<unsigned char>& bytes, const CodePageText& codePage,
                                   const FolderMove& move, std::vector<unsigned char>& relocated,
                                   TextEncoding asciiEncoding) {
  DecodedText text;
  // Each stage maps to one outcome: decoding fails to NotText, no spelling moved to Unchanged,
  // encoding fails to NotSpellable.
  if (!DecodeListedFile(bytes, codePage, move.From, text, asciiEncoding)) return RelocationOutcome::NotText;
  if (!MoveFolderSpellings(text.Utf8, move.From, move.To, move.Drive)) return RelocationOutcome::Unchanged;
  if (!EncodeTextFile(text, codePage, relocated)) return RelocationOutcome::NotSpellable;
  // A spelling may be replaced by the same text (another letter case
  // only where the folder was named so): nothing to write then.
  return relocated == bytes ? RelocationOutcome::Unchanged : RelocationOutcome::Rewritten;
}

char DriveLetterOf(const std::string& path) {
  // Needs at least "X:"; "e:\x" gives 'E', while "1:\x", "\\server\share" and "C" give 0.
  if (path.size() < 2 || path[1] != ':') return 0;
  const char letter = path[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}
