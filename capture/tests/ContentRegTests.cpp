// Capturing values from the live registry (ContentReg::NewRegValue).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ValueCapture.h"
#include "FileSystem.h"
#include "PathJoin.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "WideText.h"

using namespace std::string_literals;

namespace {

// Returns the captured bytes as a string, so embedded NULs are compared exactly.
std::string DataOf(const ContentReg& record) {
  return std::string(record.Data.begin(), record.Data.end());
}

// The test program's own log files (LOG beside the executable), whole, in
// UTF-8 (the log keeps the system code page).
std::string ReadTodaysLog() {
  // The LOG folder sits beside the test executable: the module path with its file name cut off.
  std::string folder = GetModulePath();
  folder.erase(folder.rfind('\\'));
  const std::string logFolder = AppendPath(folder, "LOG");
  std::string all;
  ForEachFileBelow(logFolder, [&all](const std::string& path) {
    // Every .log file below the folder is appended, so the result grows as the program logs;
    // callers compare lengths taken before and after.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".log") == 0) all += ReadWholeFile(path);
  });
  return SystemCodePage().ToUtf8(all);
}

// Pads with NULs to the given size. For example, the 16-character %CIDir%\tool.exe is padded to
// the 31 bytes of C:\Program Files\Tool\tool.exe plus its NUL.
std::string PaddedTo(std::string text, std::size_t size) {
  text.resize(size, '\0');
  return text;
}

}  // namespace

TEST(ContentRegCapture, ValueTypesSpellingsAndEmptyValues) {
  ScratchRegKey scratch("capture");
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
    std::string expected;
  };
  // The install directory as named and as the system shortens it.
  const std::string directory = "C:\\Program Files\\Tool";
  const std::string shortForm = "C:\\PROGRA~1\\Tool";
  const std::string exe = "C:\\Program Files\\Tool\\tool.exe\0"s;
  const std::string unicode = "운😀 C:\\Program Files\\Tool\\運\xF0\xA0\x80\x80.exe\0"s;
  const std::string twice = "c:\\program files\\TOOL;C:\\PROGRA~1\\Tool\\a\0"s;
  // Each case writes a value and captures it with the directory and its short form set. Matching
  // ignores case (twice), and a longer folder name that merely starts with the directory is left
  // alone (sibling). Forward slashes and doubled backslashes get placeholders of their own, and
  // DWORD and binary data are never rewritten.
  const Case kCases[] = {
      // REG_SZ keeps the size the registry reported: zeros after the text.
      {"exe", REG_SZ, exe, PaddedTo("%CIDir%\\tool.exe", exe.size())},
      {"twice", REG_SZ, twice, PaddedTo("%CIDir%;%CIDirShort%\\a", twice.size())},
      {"sibling", REG_SZ, "C:\\Program Files\\Tools\\x\0"s,
       "C:\\Program Files\\Tools\\x\0"s},
      // Text no code page holds, around the directory and in the data.
      {"unicode", REG_SZ, unicode, PaddedTo("운😀 %CIDir%\\運\xF0\xA0\x80\x80.exe", unicode.size())},
      {"expand", REG_EXPAND_SZ, "C:/Program Files/Tool/%USERNAME%.ini\0"s,
       "%CIDirSlash%/%USERNAME%.ini\0"s},
      {"multi", REG_MULTI_SZ, "C:\\\\Program Files\\\\Tool\0b\0\0"s,
       "%CIDirDouble%\0b\0\0"s},
      {"dword", REG_DWORD, "\x78\x56\x34\x12"s, "\x78\x56\x34\x12"s},
      {"binary", REG_BINARY, "C:\\Program Files\\Tool"s, "C:\\Program Files\\Tool"s},
      // Empty values keep their type and their (lack of) data.
      {"zeroOnly", REG_SZ, "\0"s, "\0"s},
      {"noBytes", REG_SZ, ""s, ""s},
      {"emptyBinary", REG_BINARY, ""s, ""s},
      {"emptyDword", REG_DWORD, ""s, ""s},
  };
  for (const Case& c : kCases) {
    // All cases share one scratch key, each under its own value name.
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, scratch.Path(), c.name, c.type, c.data));
    ContentReg record;
    record.Directory = directory;
    record.ShortDirectory = shortForm;
    ASSERT_TRUE(NewRegValue(record, HKEY_CURRENT_USER, scratch.Path(), c.name)) << c.name;
    EXPECT_EQ(record.Kind, 2u);
    EXPECT_EQ(record.RootKey, 0x80000001u);
    EXPECT_EQ(record.ValueName, c.name);
    EXPECT_EQ(record.ValueType, c.type) << c.name;
    EXPECT_EQ(DataOf(record), c.expected) << c.name;
    // DataSize always equals the stored data's length. The padded REG_SZ keeps the original size,
    // while the REG_EXPAND_SZ and REG_MULTI_SZ cases shrink to the replaced text.
    EXPECT_EQ(record.DataSize, c.expected.size()) << c.name;
  }
}

TEST(ContentRegCapture, DefaultValueAndTrailingBackslash) {
  ScratchRegKey scratch("default");
  // An empty value name writes the key's default value.
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path(), "", "hello"));
  ContentReg record;
  record.Directory = "C:\\Apps\\Tool";
  // The default value is asked for as @, on a key with two trailing backslashes. The record must
  // hold an empty name and the trimmed key.
  ASSERT_TRUE(NewRegValue(record, HKEY_CURRENT_USER, scratch.Path() + "\\\\", "@"));
  EXPECT_EQ(record.ValueName, "");
  EXPECT_EQ(record.SubKey, scratch.Path());
  // The directory does not occur in this data, so the data comes back unchanged, NUL included.
  EXPECT_EQ(DataOf(record), std::string("hello\0", 6));
}

TEST(ContentRegCapture, RefusalsLogTheCauseThenTheItem) {
  ScratchRegKey scratch("refuse");
  struct Case {
    HKEY root;
    std::string keyPath;
    const char* value;
    std::string causeLine;
    std::string itemLine;
  };
  const std::string missingKey = scratch.Path() + "\\Missing";
  // Three refusals: a missing value, a missing key, and a key under HKEY_USERS. For the HKEY_USERS
  // key, the item line is the root-name failure message rather than the key's description.
  const Case kCases[] = {
      {HKEY_CURRENT_USER, scratch.Path(), "absent", "ContentReg::NewRegValue, 2, 2",
       "ContentReg::NewRegValue, RootKey:HKEY_CURRENT_USER, SubKey:" + scratch.Path() +
           ", Value:absent"},
      {HKEY_CURRENT_USER, missingKey, "v", "ContentReg::NewRegValue, 1, 2",
       "SubKey:" + missingKey + ", Value:v"},
      {HKEY_USERS, "NoSuchUser\\Software", "v", "ContentReg::NewRegValue, 1, 2",
       "ContentReg::NewRegValue, GetRootKetString Failed"},
  };
  for (const Case& c : kCases) {
    // Only log text written during this call is searched, so lines left by earlier cases cannot
    // match.
    const std::size_t logBefore = ReadTodaysLog().size();
    ContentReg record;
    record.Directory = "C:\\Apps\\Tool";
    EXPECT_FALSE(NewRegValue(record, c.root, c.keyPath, c.value)) << c.value;
    const std::string written = ReadTodaysLog().substr(logBefore);
    // The whole line: "..., 2, 0" must not pass for "..., 2, 02".
    std::size_t cause = written.find(c.causeLine);
    // The cause must be followed by a line break; otherwise it was only the prefix of a longer
    // line.
    if (cause != std::string::npos && written.compare(cause + c.causeLine.size(), 1, "\r") != 0 &&
        written.compare(cause + c.causeLine.size(), 1, "\n") != 0) {
      cause = std::string::npos;
    }
    const std::size_t item = written.find(c.itemLine);
    EXPECT_NE(cause, std::string::npos) << c.value << ": " << written;
    EXPECT_NE(item, std::string::npos) << c.value << ": " << written;
    // The cause must be logged before the item it belongs to.
    EXPECT_LT(cause, item) << c.value;
  }
}
