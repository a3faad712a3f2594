// Paths inside the application's own files: which files are text and in
// which encoding, the rewrite of each spelling of a folder in each
// encoding, the drive-letter rule, and the list file. Portable: GBK comes
// from SampleGbk, whose 運 ends in the byte 0x5C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RelocationList.h"
#include "SampleGbk.h"
#include "TextFileRelocation.h"

using namespace std::string_literals;

namespace {

std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

std::string Text(const std::vector<unsigned char>& data) { return std::string(data.begin(), data.end()); }

// UTF-16 LE of an ASCII text, after its mark.
std::string Utf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

FolderMove Move(const std::string& from, const std::string& to, const std::string& fromShort = "",
                const std::string& toShort = "") {
  FolderMove move;
  move.From = SpellingsOf(from, fromShort);
  move.To = SpellingsOf(to, toShort);
  return move;
}

TEST(TextFile, DetectionAndEncodings) {
  struct Case {
    std::string bytes;
    bool text;
    TextEncoding encoding;
    std::string utf8;
  };
  const Case kCases[] = {
      {"DataDir=C:\\App\r\n", true, TextEncoding::CodePage, "DataDir=C:\\App\r\n"},
      {"", true, TextEncoding::CodePage, ""},
      {"\xEF\xBB\xBFx=中", true, TextEncoding::Utf8WithMark, "x=中"},
      {"x=中文", true, TextEncoding::Utf8, "x=中文"},
      {"x=\xD6\xD0\xCE\xC4", true, TextEncoding::CodePage, "x=中文"},
      {"x=\xDF\x5C", true, TextEncoding::CodePage, "x=運"},
      {Utf16("a=b"), true, TextEncoding::Utf16LeWithMark, "a=b"},
      // Binary: a zero byte anywhere, even late; UTF-16 whose last unit is
      // cut; code-page bytes that do not come back as they were.
      {"MZ\x90\0\x03"s, false, TextEncoding::CodePage, ""},
      {std::string(5000, 'a') + '\0', false, TextEncoding::CodePage, ""},
      {"\xEF\xBB\xBFx\0"s, false, TextEncoding::CodePage, ""},
      {Utf16("ab") + "c", false, TextEncoding::CodePage, ""},
      {"x=\xFA\xFB", false, TextEncoding::CodePage, ""},
      {"\xEF\xBB\xBF\xFF", false, TextEncoding::CodePage, ""},
  };
  const SampleGbk gbk;
  for (const Case& c : kCases) {
    DecodedText text;
    ASSERT_EQ(DecodeTextFile(Bytes(c.bytes), gbk, text), c.text) << c.bytes;
    if (!c.text) continue;
    EXPECT_EQ(text.Encoding, c.encoding) << c.bytes;
    EXPECT_EQ(text.Utf8, c.utf8) << c.bytes;
    std::vector<unsigned char> back;
    ASSERT_TRUE(EncodeTextFile(text, gbk, back));
    EXPECT_EQ(Text(back), c.bytes);
  }
  DecodedText large;
  EXPECT_FALSE(DecodeTextFile(std::vector<unsigned char>(kMaxRelocatedFileSize + 1, 'a'), gbk, large));
}

// A JSON file of ASCII alone is UTF-8 by its format: a new folder outside
// ASCII must reach the application in UTF-8, never in the code page. An
// ini of ASCII alone stays a code-page file.
// Latin-1's "Ã©" is the bytes C3 A9, valid UTF-8 for "é": written into a
// code-page file, the new folder makes it look like UTF-8. The next launch
// still reads it in the code page, where it names the folder it was moved
// to, and moves it on.
TEST(TextFile, ACodePageFileThatBecameValidUtf8IsReadInTheCodePageAgain) {
  const Latin1Text latin1;
  std::vector<unsigned char> moved;
  ASSERT_EQ(RelocateTextFile(Bytes("d=C:\\A"), latin1, Move("C:\\A", "E:\\Ã©"), moved),
            RelocationOutcome::Rewritten);
  EXPECT_EQ(Text(moved), "d=E:\\\xC3\xA9");
  DecodedText usual;
  ASSERT_TRUE(DecodeTextFile(moved, latin1, usual));
  EXPECT_EQ(usual.Encoding, TextEncoding::Utf8);
  std::vector<unsigned char> again;
  ASSERT_EQ(RelocateTextFile(moved, latin1, Move("E:\\Ã©", "F:\\Ü"), again), RelocationOutcome::Rewritten);
  EXPECT_EQ(Text(again), "d=F:\\\xDC");
}

TEST(TextFile, BinaryFormatsAreKnownByTheirNames) {
  EXPECT_TRUE(IsBinaryFormatName("bin\\Qt5Core.DLL"));
  EXPECT_TRUE(IsBinaryFormatName("icons\\app.png"));
  EXPECT_FALSE(IsBinaryFormatName("app.exe.config"));
  EXPECT_FALSE(IsBinaryFormatName("data.dat"));
  EXPECT_FALSE(IsBinaryFormatName("settings.ini"));
  EXPECT_FALSE(IsBinaryFormatName("dll"));
}

TEST(TextFile, AsciiFilesOfUtf8FormatsAreRewrittenInUtf8) {
  EXPECT_EQ(AsciiEncodingOf("KelpRegSystem32\\AppData\\App\\settings.JSON"), TextEncoding::Utf8);
  EXPECT_EQ(AsciiEncodingOf("app.exe.config"), TextEncoding::Utf8);
  EXPECT_EQ(AsciiEncodingOf("app.ini"), TextEncoding::CodePage);
  EXPECT_EQ(AsciiEncodingOf("json"), TextEncoding::CodePage);
  const SampleGbk gbk;
  const std::string before = "{\"home\": \"C:\\\\App\"}";
  std::vector<unsigned char> after;
  ASSERT_EQ(RelocateTextFile(Bytes(before), gbk, Move("C:\\App", "E:\\便携 運"), after,
                             AsciiEncodingOf("settings.json")),
            RelocationOutcome::Rewritten);
  EXPECT_EQ(Text(after), "{\"home\": \"E:\\\\便携 運\"}");
  ASSERT_EQ(RelocateTextFile(Bytes("d=C:\\App"), gbk, Move("C:\\App", "E:\\運"), after,
                             AsciiEncodingOf("app.ini")),
            RelocationOutcome::Rewritten);
  EXPECT_EQ(Text(after), "d=E:\\\xDF\x5C");
}

TEST(TextFile, MayBeTextLooksAtTheHeadOnly) {
  EXPECT_TRUE(MayBeText(reinterpret_cast<const unsigned char*>("[App]\r\n"), 7));
  EXPECT_FALSE(MayBeText(reinterpret_cast<const unsigned char*>("MZ\x90\0"), 4));
  EXPECT_TRUE(MayBeText(reinterpret_cast<const unsigned char*>("\xFF\xFE" "a\0"), 4));
}

TEST(TextFile, RewritesEachSpellingInEachEncoding) {
  const std::string from = "C:\\Program Files\\App";
  const std::string fromShort = "C:\\PROGRA~1\\App";
  struct Case {
    std::string before;
    std::string to;
    std::string toShort;
    std::string after;
  };
  const Case kCases[] = {
      // ini, 8.3, prefs.js, JSON; boundaries as the placeholders have them.
      {"DataDir=C:\\Program Files\\App\\data\r\n", "E:\\Port\\App", "", "DataDir=E:\\Port\\App\\data\r\n"},
      {"p=C:\\PROGRA~1\\App\\x", "E:\\Long Name\\App", "E:\\LONGNA~1\\App", "p=E:\\LONGNA~1\\App\\x"},
      {"pref(\"dir\", \"c:/program files/app/cache\");", "E:\\Port\\App", "",
       "pref(\"dir\", \"E:/Port/App/cache\");"},
      {"{\"root\": \"C:\\\\Program Files\\\\App\\\\bin\"}", "E:\\Port\\App", "",
       "{\"root\": \"E:\\\\Port\\\\App\\\\bin\"}"},
      {"a=C:\\Program Files\\Apps\\x;C:\\Program Files\\App.old", "E:\\Port\\App", "",
       "a=C:\\Program Files\\Apps\\x;C:\\Program Files\\App.old"},
      {"XC:\\Program Files\\App\\x", "E:\\Port\\App", "", "XC:\\Program Files\\App\\x"},
      // Into a folder named outside ASCII: the code-page file gets GBK.
      {"d=C:\\Program Files\\App\r\n", "E:\\中文", "", "d=E:\\\xD6\xD0\xCE\xC4\r\n"},
      {"\xEF\xBB\xBF" "d=C:\\Program Files\\App", "E:\\中文", "", "\xEF\xBB\xBF" "d=E:\\中文"},
      {Utf16("d=C:/Program Files/App/x"), "E:\\Port", "", Utf16("d=E:/Port/x")},
  };
  const SampleGbk gbk;
  for (const Case& c : kCases) {
    std::vector<unsigned char> after;
    const RelocationOutcome outcome =
        RelocateTextFile(Bytes(c.before), gbk, Move(from, c.to, fromShort, c.toShort), after);
    if (c.after == c.before) {
      EXPECT_EQ(outcome, RelocationOutcome::Unchanged) << c.before;
    } else {
      ASSERT_EQ(outcome, RelocationOutcome::Rewritten) << c.before;
      EXPECT_EQ(Text(after), c.after) << c.before;
    }
  }
}

// 運 is DF 5C in GBK: a walk over the bytes would take its trail byte for a
// backslash, before an occurrence and inside the folder's own name.
TEST(TextFile, GbkTrailBackslashIsNeverASeparator) {
  const SampleGbk gbk;
  struct Case {
    std::string from;
    std::string before;
    std::string after;
  };
  const Case kCases[] = {
      {"C:\\App", "x=\xDF\x5C" "C:\\App\\a", "x=\xDF\x5C" "C:\\App\\a"},
      {"C:\\App", "x=\"C:\\App\\\xDF\x5C\"", "x=\"E:\\New\\\xDF\x5C\""},
      {"C:\\運\\App", "x=C:\\\xDF\x5C\\App\\a", "x=E:\\New\\a"},
      {"C:\\運\\App", "x=C:\\\\\xDF\x5C\\\\App\\\\a", "x=E:\\\\New\\\\a"},
      {"C:\\運\\App", "x=C:/\xDF\x5C/App/a", "x=E:/New/a"},
      {"C:\\運", "x=C:\\\xDF\x5C\xDF\x5C", "x=C:\\\xDF\x5C\xDF\x5C"},
  };
  for (const Case& c : kCases) {
    std::vector<unsigned char> after;
    RelocateTextFile(Bytes(c.before), gbk, Move(c.from, "E:\\New"), after);
    EXPECT_EQ(after.empty() ? c.before : Text(after), c.after) << c.before;
  }
}

TEST(TextFile, NewFolderOutsideTheCodePageLeavesTheFileAlone) {
  const SampleGbk gbk;
  std::vector<unsigned char> after;
  EXPECT_EQ(RelocateTextFile(Bytes("d=C:\\App"), gbk, Move("C:\\App", "E:\\Ελλάδα"), after),
            RelocationOutcome::NotSpellable);
  EXPECT_EQ(RelocateTextFile(Bytes("MZ\0\0C:\\App"s), gbk, Move("C:\\App", "E:\\X"), after),
            RelocationOutcome::NotText);
}

TEST(TextFile, DriveLetterRule) {
  struct Case {
    std::string before;
    std::string after;
  };
  const Case kCases[] = {
      // The folder itself moves whole, once; other paths on E: get F:.
      {"a=E:\\Games\\App\\x", "a=F:\\Port\\App\\x"},
      {"a=E:\\Data\\x;e:/music/y", "a=F:\\Data\\x;f:/music/y"},
      {"a=\"E:\\\\Data\"", "a=\"F:\\\\Data\""},
      {"E:\\Data", "F:\\Data"},
      // Not at a boundary, not a path, another drive.
      {"Record:on Xe:\\y", "Record:on Xe:\\y"},
      {"a=E:", "a=E:"},
      {"a=E:x", "a=E:x"},
      {"a=D:\\Data", "a=D:\\Data"},
  };
  FolderMove move = Move("E:\\Games\\App", "F:\\Port\\App");
  move.Drive = {'E', 'F'};
  for (const Case& c : kCases) {
    std::string text = c.before;
    MoveFolderSpellings(text, move.From, move.To, move.Drive);
    EXPECT_EQ(text, c.after) << c.before;
  }
}

TEST(TextFile, SpellingsNamed) {
  const auto spellings = SpellingsOf("C:\\Program Files\\App", "C:\\PROGRA~1\\App");
  const std::vector<const char*> named =
      SpellingsNamed("a=C:/Program Files/App/x\nb=C:\\\\Program Files\\\\App\nc=C:\\Program Files\\Apps", spellings);
  ASSERT_EQ(named.size(), 2u);
  EXPECT_STREQ(named[0], kCIDirSlashPlaceholder);
  EXPECT_STREQ(named[1], kCIDirDoublePlaceholder);
}

TEST(RelocationListFile, RoundTrip) {
  const std::vector<RelocatedFile> files = {
      {"data\\settings.ini", "C:\\Program Files\\App", "C:\\PROGRA~1\\App"},
      {"KelpRegSystem32\\AppData\\Vendor\\App\\prefs.js", "C:\\Program Files\\App", "C:\\PROGRA~1\\App"},
      {"中文\\a.json", "E:\\新 位置\\App", ""},
  };
  const std::vector<unsigned char> bytes = FormatRelocationList(files);
  const std::string text = Text(bytes);
  ASSERT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  EXPECT_NE(text.find("\r\nfolder=C:\\Program Files\\App\r\nshort=C:\\PROGRA~1\\App\r\nfile=data\\settings.ini\r\n"
                      "file=KelpRegSystem32\\AppData\\Vendor\\App\\prefs.js\r\n\r\nfolder=E:\\新 位置\\App\r\n"
                      "file=中文\\a.json\r\n"),
            std::string::npos);
  const RelocationList list = ParseRelocationList(RelocationListText(bytes, SampleGbk()));
  EXPECT_TRUE(list.Problems.empty());
  ASSERT_EQ(list.Files.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(list.Files[i].Path, files[i].Path);
    EXPECT_EQ(list.Files[i].Folder, files[i].Folder);
    EXPECT_EQ(list.Files[i].ShortFolder, files[i].ShortFolder);
  }
  // An operator's editor may keep it in the code page, or in UTF-16.
  EXPECT_EQ(ParseRelocationList(RelocationListText(Bytes("folder=C:\\\xDF\x5C\nfile=a"), SampleGbk()))
                .Files.at(0).Folder,
            "C:\\運");
  EXPECT_EQ(ParseRelocationList(RelocationListText(Bytes(Utf16("folder=C:\\X\r\nfile=a/b")), SampleGbk()))
                .Files.at(0).Path,
            "a\\b");
}

TEST(RelocationListFile, BadLinesAreReportedAndSkipped) {
  const std::string text =
      "; comment\r\n"
      "file=before-any-folder.ini\r\n"
      "folder=C:\\App\r\n"
      "# another comment\r\n"
      "file=C:\\Windows\\win.ini\r\n"
      "file=\\\\server\\share\\x\r\n"
      "file=\\rooted\r\n"
      "file=..\\outside.ini\r\n"
      "file=a\\..\\..\\outside.ini\r\n"
      "file=a\\ .. \\b\r\n"
      "file=\r\n"
      "file=a.txt:stream\r\n"
      "file=dir\\\r\n"
      "what=ever\r\n"
      "folder=\r\n"
      "file=orphan.ini\r\n"
      "folder=C:\\Other\r\n"
      "file=good\\one.ini\r\n"
      "  file=..hidden.ini  \r\n";
  const RelocationList list = ParseRelocationList(text);
  ASSERT_EQ(list.Files.size(), 2u);
  EXPECT_EQ(list.Files[0].Path, "good\\one.ini");
  EXPECT_EQ(list.Files[0].Folder, "C:\\Other");
  EXPECT_EQ(list.Files[1].Path, "..hidden.ini");
  std::vector<std::size_t> lines;
  for (const RelocationListProblem& problem : list.Problems) lines.push_back(problem.Line);
  EXPECT_EQ(lines, (std::vector<std::size_t>{2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(RelocationListFile, AddKeepsTheFirstOfEachPath) {
  std::vector<RelocatedFile> files = {{"Data\\A.ini", "C:\\Old", ""}};
  AddRelocatedFiles(files, {{"data\\a.INI", "C:\\New", ""}, {"b.ini", "C:\\New", ""}});
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].Folder, "C:\\Old");
  EXPECT_EQ(files[1].Path, "b.ini");
}

}  // namespace
