// Capturing values from the live registry (ContentReg::NewRegValue).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ValueCapture.h"
#include "FileSystem.h"
#include "PathJoin.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"
#include "UniqueHandle.h"

namespace {

std::string DataOf(const ContentReg& record) {
  return std::string(record.Data.begin(), record.Data.end());
}

// The test program's own log file (LOG beside the executable), whole.
std::string ReadTodaysLog() {
  std::string folder = GetModulePath();
  folder.erase(folder.rfind('\\'));
  const std::string logFolder = AppendPath(folder, "LOG");
  WIN32_FIND_DATAA entry{};
  UniqueFind search(FindFirstFileA(AppendPath(logFolder, "*.log").c_str(), &entry));
  std::string all;
  if (!search) return all;
  do {
    all += ReadWholeFile(AppendPath(logFolder, entry.cFileName));
  } while (FindNextFileA(search.Get(), &entry));
  return all;
}

}  // namespace

TEST(ContentRegCapture, ValueTypesAndThePlaceholder) {
  ScratchRegKey scratch("capture");
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
    std::string directory;
    std::string expected;
  };
  const std::string tool("C:\\Apps\\Tool\\tool.exe\0", 22);
  const Case kCases[] = {
      {"exe", REG_SZ, tool, "C:\\Apps\\Tool",
       std::string("%CIDir%\\tool.exe\0\0\0\0\0\0", 22)},
      {"mixedCase", REG_SZ, std::string("c:\\APPS\\tool\\Tool.exe\0", 22), "C:\\Apps\\Tool",
       std::string("%CIDir%\\Tool.exe\0\0\0\0\0\0", 22)},
      {"twice", REG_SZ, std::string("C:\\Apps\\Tool;C:\\Apps\\Tool\0", 26), "C:\\Apps\\Tool",
       std::string("%CIDir%;C:\\Apps\\Tool\0\0\0\0\0\0", 26)},
      // An install directory shorter than the placeholder: the data grows
      // to hold the new text and its zero.
      {"shortDir", REG_SZ, std::string("C:\\A\\b\0", 7), "C:\\A",
       std::string("%CIDir%\\b\0", 10)},
      {"expand", REG_EXPAND_SZ, tool, "C:\\Apps\\Tool", tool},
      {"multi", REG_MULTI_SZ, std::string("C:\\Apps\\Tool\\a\0b\0\0", 18), "C:\\Apps\\Tool",
       std::string("C:\\Apps\\Tool\\a\0b\0\0", 18)},
      {"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4), "C:\\Apps\\Tool",
       std::string("\x78\x56\x34\x12", 4)},
      {"other", REG_SZ, std::string("D:\\Other\0", 9), "C:\\Apps\\Tool",
       std::string("D:\\Other\0", 9)},
  };
  for (const Case& c : kCases) {
    ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, scratch.Path(), c.name, c.type, c.data));
    ContentReg record;
    record.Directory = c.directory;
    ASSERT_TRUE(NewRegValue(record, HKEY_CURRENT_USER, scratch.Path(), c.name)) << c.name;
    EXPECT_EQ(record.Kind, 2u);
    EXPECT_EQ(record.RootKey, 0x80000001u);
    EXPECT_EQ(record.ValueName, c.name);
    EXPECT_EQ(record.ValueType, c.type) << c.name;
    EXPECT_EQ(DataOf(record), c.expected) << c.name;
    EXPECT_EQ(record.DataSize, c.expected.size()) << c.name;
  }
}

TEST(ContentRegCapture, DefaultValueAndTrailingBackslash) {
  ScratchRegKey scratch("default");
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, scratch.Path(), "", "hello"));
  ContentReg record;
  record.Directory = "C:\\Apps\\Tool";
  ASSERT_TRUE(NewRegValue(record, HKEY_CURRENT_USER, scratch.Path() + "\\\\", "@"));
  EXPECT_EQ(record.ValueName, "");
  EXPECT_EQ(record.SubKey, scratch.Path());
  EXPECT_EQ(DataOf(record), std::string("hello\0", 6));
}

TEST(ContentRegCapture, RefusalsLogTheCauseThenTheItem) {
  ScratchRegKey scratch("refuse");
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, scratch.Path(), "zeroOnly", REG_SZ, std::string(1, '\0')));
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, scratch.Path(), "emptyBinary", REG_BINARY, ""));
  struct Case {
    HKEY root;
    std::string keyPath;
    const char* value;
    std::string causeLine;
    std::string itemLine;
  };
  const std::string missingKey = scratch.Path() + "\\Missing";
  const Case kCases[] = {
      {HKEY_CURRENT_USER, scratch.Path(), "zeroOnly", "ContentReg::NewRegValue, 4, 0",
       "ContentReg::NewRegValue, RootKey:HKEY_CURRENT_USER, SubKey:" + scratch.Path() +
           ", Value:zeroOnly"},
      {HKEY_CURRENT_USER, scratch.Path(), "emptyBinary", "ContentReg::NewRegValue, 2, 0",
       "Value:emptyBinary"},
      {HKEY_CURRENT_USER, scratch.Path(), "absent", "ContentReg::NewRegValue, 2, 2",
       "Value:absent"},
      {HKEY_CURRENT_USER, missingKey, "v", "ContentReg::NewRegValue, 1, 2",
       "SubKey:" + missingKey + ", Value:v"},
      {HKEY_USERS, "NoSuchUser\\Software", "v", "ContentReg::NewRegValue, 1, 2",
       "ContentReg::NewRegValue, GetRootKetString Failed"},
  };
  for (const Case& c : kCases) {
    const std::size_t logBefore = ReadTodaysLog().size();
    ContentReg record;
    record.Directory = "C:\\Apps\\Tool";
    EXPECT_FALSE(NewRegValue(record, c.root, c.keyPath, c.value)) << c.value;
    const std::string written = ReadTodaysLog().substr(logBefore);
    // The whole line: "..., 2, 0" must not pass for "..., 2, 02".
    std::size_t cause = written.find(c.causeLine);
    if (cause != std::string::npos && written.compare(cause + c.causeLine.size(), 1, "\r") != 0 &&
        written.compare(cause + c.causeLine.size(), 1, "\n") != 0) {
      cause = std::string::npos;
    }
    const std::size_t item = written.find(c.itemLine);
    EXPECT_NE(cause, std::string::npos) << c.value << ": " << written;
    EXPECT_NE(item, std::string::npos) << c.value << ": " << written;
    EXPECT_LT(cause, item) << c.value;
  }
}
