// The install-directory placeholders: what the builder stores for a text,
// what the launcher makes of it, and how each string type keeps its shape.
// Portable: builds natively as well as for Windows. Texts are UTF-8, as
// inside the programs; 運 and 誠 were the GBK characters whose trail byte
// is a backslash, and stay here as characters of several bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "InstallDirPlaceholder.h"
#include "SampleGbk.h"

using namespace std::string_literals;

namespace {

std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

std::string Text(const std::vector<unsigned char>& data) {
  return std::string(data.begin(), data.end());
}

const char kTool[] = "C:\\Apps\\Tool";
const char kProgramFiles[] = "C:\\Program Files\\Tool";
const char kProgramFilesShort[] = "C:\\PROGRA~1\\Tool";

TEST(Placeholder, CaptureStoresEachSpellingAtFolderBoundaries) {
  struct Case {
    std::string text;
    std::string installDir;
    std::string shortForm;
    std::string stored;
  };
  const Case kCases[] = {
      // The plain examples; the sibling folder is left alone.
      {"C:\\Apps\\Tool\\tool.exe", kTool, "", "%CIDir%\\tool.exe"},
      {"C:\\Apps\\Tools\\x.exe", kTool, "", "C:\\Apps\\Tools\\x.exe"},
      {"C:\\Apps\\Tool.old\\x.exe", kTool, "", "C:\\Apps\\Tool.old\\x.exe"},
      {"C:\\Apps\\Tool Backup", kTool, "", "C:\\Apps\\Tool Backup"},
      {"D:\\Other\\x.exe", kTool, "", "D:\\Other\\x.exe"},
      {"C:\\Apps\\Tool", kTool + "\\"s, "", "%CIDir%"},
      // Case: the match ignores it, the rest of the text keeps it.
      {"c:\\APPS\\tool\\Tool.exe", kTool, "", "%CIDir%\\Tool.exe"},
      // Ends: backslash, slash, quote, ; , and characters no name holds.
      {"C:\\Apps\\Tool/x", kTool, "", "%CIDir%/x"},
      {"\"C:\\Apps\\Tool\"", kTool, "", "\"%CIDir%\""},
      {"C:\\Apps\\Tool;x", kTool, "", "%CIDir%;x"},
      {"C:\\Apps\\Tool,1", kTool, "", "%CIDir%,1"},
      {"C:\\Apps\\Tool|more", kTool, "", "%CIDir%|more"},
      {"C:\\Apps\\Tool\tnext", kTool, "", "%CIDir%\tnext"},
      {"C:\\Apps\\Tool=1", kTool, "", "C:\\Apps\\Tool=1"},
      // Starts: = and a space too; a letter or a name's character not.
      {"dir=C:\\Apps\\Tool", kTool, "", "dir=%CIDir%"},
      {"/x C:\\Apps\\Tool\\a", kTool, "", "/x %CIDir%\\a"},
      {"XC:\\Apps\\Tool\\a", kTool, "", "XC:\\Apps\\Tool\\a"},
      {"(C:\\Apps\\Tool)", kTool, "", "(C:\\Apps\\Tool)"},
      {"\\\\?\\C:\\Apps\\Tool\\a", kTool, "", "\\\\?\\%CIDir%\\a"},
      {"\\\\srv\\apps\\Tool\\x;\\\\srv\\apps\\Tool", "\\\\srv\\apps\\Tool", "",
       "%CIDir%\\x;%CIDir%"},
      // Quoted command lines and lists: every occurrence.
      {"\"C:\\Apps\\Tool\\a.exe\" /cfg=\"C:\\Apps\\Tool\\a.ini\"", kTool, "",
       "\"%CIDir%\\a.exe\" /cfg=\"%CIDir%\\a.ini\""},
      {"C:\\Apps\\Tool\\bin;C:\\Apps\\Tool\\lib;C:\\Apps\\Tools", kTool, "",
       "%CIDir%\\bin;%CIDir%\\lib;C:\\Apps\\Tools"},
      {"C:\\Apps\\ToolC:\\Apps\\Tool", kTool, "", "C:\\Apps\\ToolC:\\Apps\\Tool"},
      // A drive root is searched as D:, never inside a word.
      {"Record:on", "D:\\", "", "Record:on"},
      {"D:\\x.exe", "D:\\", "", "%CIDir%\\x.exe"},
      {"D:", "D:\\", "", "%CIDir%"},
      {"D:x", "D:\\", "", "D:x"},
      {"\"d:\\a\" RD:\\b \"D:/c\"", "D:\\", "", "\"%CIDir%\\a\" RD:\\b \"%CIDir%/c\""},
      // The other spellings, each with its own placeholder.
      {"C:\\PROGRA~1\\Tool\\t.exe", kProgramFiles, kProgramFilesShort, "%CIDirShort%\\t.exe"},
      {"c:\\progra~1\\tool", kProgramFiles, kProgramFilesShort, "%CIDirShort%"},
      {"C:/Program Files/Tool/t.exe", kProgramFiles, kProgramFilesShort, "%CIDirSlash%/t.exe"},
      {"C:\\\\Program Files\\\\Tool\\\\t.exe", kProgramFiles, kProgramFilesShort,
       "%CIDirDouble%\\\\t.exe"},
      {"C:\\Program Files\\Tool;C:\\PROGRA~1\\Tool;C:/Program Files/Tool", kProgramFiles,
       kProgramFilesShort, "%CIDir%;%CIDirShort%;%CIDirSlash%"},
      {"C:/Program Files/Toolkit", kProgramFiles, kProgramFilesShort, "C:/Program Files/Toolkit"},
      // A short form that is the folder itself is the plain placeholder.
      {"C:\\Apps\\Tool\\x", kTool, "C:\\APPS\\TOOL", "%CIDir%\\x"},
      // Characters of several bytes, on either side of a match or inside the
      // directory; a directory that ends inside a character matches none.
      {"運C:\\Apps\\Tool\\x", kTool, "", "運C:\\Apps\\Tool\\x"},
      {"D:\\游戏\\運\\x.exe", "D:\\游戏\\運", "", "%CIDir%\\x.exe"},
      {"D:\\\\游戏\\\\運\\\\x.exe", "D:\\游戏\\運", "", "%CIDirDouble%\\\\x.exe"},
      {"D:/游戏/運/x.exe", "D:\\游戏\\運", "", "%CIDirSlash%/x.exe"},
      {"D:\\游戏\\運行\\x.exe", "D:\\游戏\\運", "", "D:\\游戏\\運行\\x.exe"},
      {"D:\\運x", "D:\\\xE9", "", "D:\\運x"},
      {"D:\\運", "D:\\\xE9\x81", "", "D:\\運"},
      {"D:\\誠\\TOOL\\x", "d:\\誠\\tool", "", "%CIDir%\\x"},
      // The stored text may outgrow the directory: C:\A is shorter than
      // its placeholder.
      {"C:\\A\\x", "C:\\A", "", "%CIDir%\\x"},
      {"\"C:\\x\";y", "", "", "\"C:\\x\";y"},  // no directory matches nothing
  };
  for (const Case& c : kCases) {
    std::string text = c.text;
    EXPECT_EQ(PutCIDir(text, SpellingsOf(c.installDir, c.shortForm)), c.stored != c.text)
        << c.text;
    EXPECT_EQ(text, c.stored) << c.text;
  }
}

TEST(Placeholder, RestoreExpandsEveryPlaceholderOnce) {
  const std::string folder = "E:\\新 位置\\運";
  const std::string shortForm = "E:\\新位置~1\\運\\";
  struct Case {
    std::string stored;
    std::string restored;
  };
  const Case kCases[] = {
      {"%CIDir%\\tool.exe", "E:\\新 位置\\運\\tool.exe"},
      {"\"%CIDir%\\a.exe\" /cfg=\"%CIDir%\\a.ini\"",
       "\"E:\\新 位置\\運\\a.exe\" /cfg=\"E:\\新 位置\\運\\a.ini\""},
      {"%CIDir%\\bin;%CIDir%\\lib;C:\\Apps\\Tools", "E:\\新 位置\\運\\bin;E:\\新 位置\\運\\lib;C:\\Apps\\Tools"},
      {"%CIDirShort%\\t.exe", "E:\\新位置~1\\運\\t.exe"},
      {"%CIDirSlash%/t.exe", "E:/新 位置/運/t.exe"},
      {"%CIDirDouble%\\\\t.exe", "E:\\\\新 位置\\\\運\\\\t.exe"},
      {"%CIDir%;%CIDirShort%;%CIDirSlash%", "E:\\新 位置\\運;E:\\新位置~1\\運;E:/新 位置/運"},
      {"運C:\\Apps\\Tool\\x", "運C:\\Apps\\Tool\\x"},
      // Only the exact texts: another case or a near name stays.
      {"%cidir%\\x;%CIDirX%;%CIDir", "%cidir%\\x;%CIDirX%;%CIDir"},
      {"100%%CIDir%", "100%E:\\新 位置\\運"},
  };
  for (const Case& c : kCases) {
    std::string text = c.stored;
    EXPECT_EQ(ExpandCIDir(text, SpellingsOf(folder, shortForm)), c.stored != c.restored)
        << c.stored;
    EXPECT_EQ(text, c.restored) << c.stored;
  }
  // A drive root; a folder without a short form; a folder whose name holds
  // a placeholder's text is not expanded again.
  const struct {
    std::string folder;
    std::string stored;
    std::string restored;
  } kFolders[] = {
      {"E:\\", "%CIDir%\\tool.exe", "E:\\tool.exe"},
      {"E:", "%CIDirSlash%/a;%CIDirDouble%\\\\b", "E:/a;E:\\\\b"},
      {"E:\\Tool", "%CIDirShort%\\t.exe", "E:\\Tool\\t.exe"},
      {"E:\\%CIDirShort%", "%CIDir%\\x", "E:\\%CIDirShort%\\x"},
  };
  for (const auto& c : kFolders) {
    std::string text = c.stored;
    ExpandCIDir(text, SpellingsOf(c.folder));
    EXPECT_EQ(text, c.restored) << c.folder;
  }
}

TEST(Placeholder, CapturedStringDataKeepsItsTypesShape) {
  struct Case {
    const char* what;
    std::uint32_t type;
    std::string data;
    std::string stored;
    std::string installDir = kTool;
  };
  const Case kCases[] = {
      {"REG_SZ keeps the captured size", 1, "C:\\Apps\\Tool\\tool.exe\0"s,
       "%CIDir%\\tool.exe\0\0\0\0\0\0"s},
      {"REG_SZ without a terminator", 1, "C:\\Apps\\Tool"s, "%CIDir%\0\0\0\0\0"s},
      {"REG_SZ grows past a short directory", 1, "C:\\A\\x\0"s, "%CIDir%\\x\0"s, "C:\\A"},
      {"REG_EXPAND_SZ: the new text and one zero", 2, "C:\\Apps\\Tool\\%USER%.ini\0\0junk"s,
       "%CIDir%\\%USER%.ini\0"s},
      {"REG_MULTI_SZ: each string, two zeros", 7,
       "C:\\Apps\\Tool\\a\0b\0C:/Apps/Tool\0\0"s, "%CIDir%\\a\0b\0%CIDirSlash%\0\0"s},
      {"REG_MULTI_SZ without its terminators", 7, "x\0C:\\Apps\\Tool"s,
       "x\0%CIDir%\0\0"s},
      {"REG_MULTI_SZ keeps empty strings in the middle", 7, "\0C:\\Apps\\Tool\0\0"s,
       "\0%CIDir%\0\0"s},
      {"no occurrence: bytes as they were", 7, "C:\\Apps\\Tools\0x"s, "C:\\Apps\\Tools\0x"s},
      {"REG_BINARY is never searched", 3, "C:\\Apps\\Tool\0"s, "C:\\Apps\\Tool\0"s},
      {"REG_DWORD", 4, "C:\\A"s, "C:\\A"s},
      {"empty REG_SZ", 1, ""s, ""s},
      {"empty text", 2, "\0"s, "\0"s},
  };
  for (const Case& c : kCases) {
    std::vector<unsigned char> data = Bytes(c.data);
    EXPECT_EQ(PutCIDirInData(c.type, data, SpellingsOf(c.installDir)), c.stored != c.data)
        << c.what;
    EXPECT_EQ(Text(data), c.stored) << c.what;
  }
}

// A REG_SZ's kept size counted in the code page's bytes: 運表 takes six
// bytes in UTF-8 and four in GBK, so the relocated text keeps one zero
// where the inner length would keep three.
TEST(Placeholder, CapturedStringSizeCanBeCountedInTheCodePage) {
  const SampleGbk gbk;
  std::vector<unsigned char> data = Bytes("C:\\運表\\a.exe\0"s);
  EXPECT_TRUE(PutCIDirInData(1, data, SpellingsOf("C:\\運表"), gbk));
  EXPECT_EQ(Text(data), "%CIDir%\\a.exe\0"s);
  // Text the code page cannot hold keeps the inner size.
  data = Bytes("C:\\한\\a\0"s);
  EXPECT_TRUE(PutCIDirInData(1, data, SpellingsOf("C:\\한"), gbk));
  EXPECT_EQ(Text(data), "%CIDir%\\a\0"s);
  // Other types are relocated as always.
  data = Bytes("C:\\運表\0"s);
  EXPECT_TRUE(PutCIDirInData(2, data, SpellingsOf("C:\\運表"), gbk));
  EXPECT_EQ(Text(data), "%CIDir%\0"s);
}

TEST(Placeholder, RestoredStringDataIsExactlyAsLongAsItsText) {
  struct Case {
    const char* what;
    std::uint32_t type;
    std::string stored;
    std::string restored;
  };
  const Case kCases[] = {
      {"REG_SZ: the text and one zero", 1, "%CIDir%\\tool.exe\0\0\0\0\0\0"s,
       "D:\\Portable\\Tool\\tool.exe\0"s},
      {"REG_SZ without placeholder, padded", 1, "abc\0\0\0\0"s, "abc\0"s},
      {"REG_SZ without a terminator", 1, "%CIDir%"s, "D:\\Portable\\Tool\0"s},
      {"empty REG_SZ stays empty", 1, ""s, ""s},
      {"REG_SZ of one zero", 1, "\0"s, "\0"s},
      {"REG_EXPAND_SZ", 2, "%CIDir%\\%USER%.ini\0"s, "D:\\Portable\\Tool\\%USER%.ini\0"s},
      {"REG_EXPAND_SZ without placeholder keeps its bytes", 2, "%USER%\0\0x"s, "%USER%\0\0x"s},
      {"REG_MULTI_SZ", 7, "%CIDir%\\a\0b\0%CIDirDouble%\0\0"s,
       "D:\\Portable\\Tool\\a\0b\0D:\\\\Portable\\\\Tool\0\0"s},
      {"REG_MULTI_SZ without terminators", 7, "%CIDirShort%"s, "D:\\PORTAB~1\\Tool\0\0"s},
      {"REG_MULTI_SZ without placeholder keeps its bytes", 7, "a\0b"s, "a\0b"s},
      {"REG_BINARY keeps its bytes", 3, "%CIDir%"s, "%CIDir%"s},
  };
  const std::vector<FolderSpelling> folder = SpellingsOf("D:\\Portable\\Tool", "D:\\PORTAB~1\\Tool");
  for (const Case& c : kCases) {
    std::vector<unsigned char> data = Bytes(c.stored);
    ExpandCIDirInData(c.type, data, folder);
    EXPECT_EQ(Text(data), c.restored) << c.what;
  }
}

}  // namespace
