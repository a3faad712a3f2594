// Paths inside the application's own files: installers write the install
// directory into settings files (an ini's DataDir=, XML, JSON with doubled
// backslashes, a prefs.js with slashes), and the package carries those
// files as they are. The launcher rewrites them at each launch, the
// capture finds them. Portable: no windows.h; the Windows side reads and
// writes the bytes and hands in the system's code page.
//
// A file is worked on in the inner text form (UTF-8), decoded from its own
// encoding and encoded back into it, so the folder rules of
// InstallDirPlaceholder.h see whole characters: a GBK character whose
// trail byte is 0x5C is never a backslash there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "InstallDirPlaceholder.h"

// Files above this are not settings files, and are never read whole.
constexpr std::size_t kMaxRelocatedFileSize = 16 * 1024 * 1024;
// A binary file shows itself by a zero byte here: a scan reads no more
// of it.
constexpr std::size_t kTextProbeSize = 4096;

enum class TextEncoding {
  Utf8,            // valid UTF-8 holding non-ASCII characters (or ASCII of a UTF-8 format), no mark
  Utf8WithMark,    // EF BB BF
  Utf16LeWithMark, // FF FE
  CodePage,        // the system's code page (ASCII text too)
};

// How show names an encoding ("UTF-8", "UTF-8 BOM", "UTF-16 LE", "代码页").
const char* EncodingName(TextEncoding encoding);

// Whether a file that starts with head (its first kTextProbeSize bytes, or
// all of it) may be text: no zero byte, or a UTF-16 LE byte-order mark.
bool MayBeText(const unsigned char* head, std::size_t size);

// Whether a file's name is that of a format that is binary by definition
// (programs and libraries, images, archives, fonts, media, debug symbols):
// the scans pass over it without opening it. Opening a file costs more
// than reading its head, and such files are most of an install directory.
bool IsBinaryFormatName(const std::string& fileName);

struct DecodedText {
  TextEncoding Encoding = TextEncoding::CodePage;
  std::string Utf8;  // without the byte-order mark
};

// How a file without a mark that holds only ASCII is read and written,
// by its name: formats whose text is UTF-8 by definition (JSON, XML,
// JavaScript, YAML, TOML, HTML, SVG, .NET .config files) as UTF-8, any
// other (an ini, a .txt) in the code page, as Windows programs write
// them. A new folder outside ASCII must reach the application in the
// encoding it reads.
TextEncoding AsciiEncodingOf(const std::string& fileName);

// A whole file as text. False when it is not text: a zero byte (outside
// UTF-16), larger than kMaxRelocatedFileSize, UTF-16 of an odd length, or
// code-page bytes that do not come back exactly from their UTF-8 (a file
// that is not in that code page would be damaged by a rewrite). ASCII text
// without a mark is in asciiEncoding (AsciiEncodingOf): Utf8 or CodePage.
bool DecodeTextFile(const std::vector<unsigned char>& bytes, const CodePageText& codePage,
                    DecodedText& text, TextEncoding asciiEncoding = TextEncoding::CodePage);
// A listed file as DecodeTextFile reads it, unless that reading names
// none of the spellings of folder (the folder the list says it names) and
// the code page's does: code-page bytes may be valid UTF-8 (GBK's 联通 is),
// and a rewrite in the code page may make a file so. Without this, such a
// file would be read as UTF-8 at the next launch, its folder never found
// and any new one written into it in the wrong encoding.
bool DecodeListedFile(const std::vector<unsigned char>& bytes, const CodePageText& codePage,
                      const std::vector<FolderSpelling>& folder, DecodedText& text,
                      TextEncoding asciiEncoding = TextEncoding::CodePage);

// The text in its encoding, its byte-order mark kept. False when a
// character has no spelling in the code page: the file must stay as it is.
bool EncodeTextFile(const DecodedText& text, const CodePageText& codePage,
                    std::vector<unsigned char>& bytes);

// Which of folder's spellings (SpellingsOf) the text names at folder
// boundaries: their placeholders, in the spellings' order.
std::vector<const char*> SpellingsNamed(const std::string& utf8, const std::vector<FolderSpelling>& folder);

// How show names a spelling by its placeholder ("原样", "8.3", "正斜杠", "双反斜杠").
const char* SpellingName(const char* placeholder);

// One file's move: every spelling of the folder it last named becomes the
// same spelling of the current folder; with Drive set, paths on the old
// drive letter that name another folder get the new letter.
struct FolderMove {
  std::vector<FolderSpelling> From;
  std::vector<FolderSpelling> To;
  DriveLetterChange Drive;
};

enum class RelocationOutcome {
  Unchanged,     // the file names nothing the move changes
  Rewritten,     // bytes hold the new file
  NotText,       // not text (DecodeTextFile)
  NotSpellable,  // the new text has a character the file's code page lacks
};

// A file's bytes after the move, in the file's own encoding.
RelocationOutcome RelocateTextFile(const std::vector<unsigned char>& bytes, const CodePageText& codePage,
                                   const FolderMove& move, std::vector<unsigned char>& relocated,
                                   TextEncoding asciiEncoding = TextEncoding::CodePage);

// The drive letter a full path begins with ("E:\..."), upper case; 0 for
// any other path.
char DriveLetterOf(const std::string& path);
