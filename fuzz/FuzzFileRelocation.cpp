// The rewrite of a package's listed files (content/TextFileRelocation.h)
// and their list (content/RelocationList.h) on any bytes. The input is a
// folder the file names, the package's folder now and the file itself,
// split at the first two zero bytes (the file may hold zeros), in Latin-1
// as the code page. Checked, for both readings of an ASCII file: a file
// is refused as not text exactly when DecodeTextFile refuses it; a
// rewrite keeps the byte-order mark, changes bytes and reads back as the
// text it wrote; a code-page file that names the new folder is read in the
// code page again by the next launch. The file's bytes, read as a list,
// give entries that all stay inside the package folder, and those entries
// written and read again are the same entries, with nothing set aside.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "FuzzCheck.h"
#include "RelocationList.h"
#include "TextFileRelocation.h"
#include "UnicodeText.h"

namespace {

const Latin1Text kLatin1;

bool StaysInside(const std::string& path) {
  if (path.empty() || path[0] == '\\' || path.find(':') != std::string::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool SameEntries(const std::vector<RelocatedFile>& a, const std::vector<RelocatedFile>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t index = 0; index < a.size(); ++index) {
    if (a[index].Path != b[index].Path || a[index].Folder != b[index].Folder ||
        a[index].ShortFolder != b[index].ShortFolder) {
      return false;
    }
  }
  return true;
}

void CheckRewrite(const std::vector<unsigned char>& file, const FolderMove& move, TextEncoding ascii) {
  DecodedText before;
  const bool text = DecodeListedFile(file, kLatin1, move.From, before, ascii);
  std::vector<unsigned char> after;
  const RelocationOutcome outcome = RelocateTextFile(file, kLatin1, move, after, ascii);
  Require((outcome == RelocationOutcome::NotText) == !text, "not text exactly when the decoder refuses");
  if (outcome != RelocationOutcome::Rewritten) return;
  Require(after != file, "a rewrite changes bytes");
  DecodedText reread;
  Require(DecodeTextFile(after, kLatin1, reread, ascii), "a rewritten file is text");
  const bool marked = before.Encoding == TextEncoding::Utf8WithMark || before.Encoding == TextEncoding::Utf16LeWithMark;
  Require(!marked || reread.Encoding == before.Encoding, "a rewrite keeps the byte-order mark");
  // The next launch reads it in the code page again whenever it names the
  // new folder there, even where its bytes have become valid UTF-8.
  DecodedText listed;
  Require(DecodeListedFile(after, kLatin1, move.To, listed, ascii), "a rewritten listed file is text");
  // (A file of ASCII alone reads the same either way.)
  const std::string afterChars(after.begin(), after.end());
  Require(before.Encoding != TextEncoding::CodePage || listed.Encoding == TextEncoding::CodePage ||
              text::IsAscii(afterChars) || SpellingsNamed(kLatin1.ToUtf8(afterChars), move.To).empty(),
          "a code-page file naming the new folder is read in the code page again");
  std::vector<unsigned char> again;
  Require(EncodeTextFile(reread, kLatin1, again) && again == after, "a rewritten file reads back as written");
}

void CheckList(const std::vector<unsigned char>& bytes) {
  const RelocationList list = ParseRelocationList(RelocationListText(bytes, kLatin1));
  for (const RelocatedFile& file : list.Files) Require(StaysInside(file.Path), "an entry stays inside the package");
  const std::vector<unsigned char> written = FormatRelocationList(list.Files, list.Problems);
  const RelocationList reread = ParseRelocationList(RelocationListText(written, kLatin1));
  Require(SameEntries(list.Files, reread.Files), "entries written and read again are the same");
  Require(reread.Problems.empty(), "lines set aside are written as comments");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  if (first == std::string::npos) return 0;
  const std::size_t second = input.find('\0', first + 1);
  if (second == std::string::npos) return 0;
  const std::vector<unsigned char> file(data + second + 1, data + size);
  CheckList(file);
  FolderMove move;
  move.From = SpellingsOf(kLatin1.ToUtf8(input.substr(0, first)));
  move.To = SpellingsOf(kLatin1.ToUtf8(input.substr(first + 1, second - first - 1)));
  // Folders are full paths, as the list and the launcher have them (a
  // file rewritten at its start then never begins with a byte-order
  // mark); the drive-letter rule between two letters, as the launcher
  // sets it.
  const char fromDrive = DriveLetterOf(move.From[0].Text);
  const char toDrive = DriveLetterOf(move.To[0].Text);
  if (fromDrive == 0 || toDrive == 0) return 0;
  if (fromDrive != toDrive) move.Drive = {fromDrive, toDrive};
  CheckRewrite(file, move, TextEncoding::CodePage);
  CheckRewrite(file, move, TextEncoding::Utf8);
  return 0;
}
