/*
 * Table-driven tests of three path helpers: CombinePath, AppendPath and IsSameOrInsideFolder. Each
 * test walks its cases with EXPECT_EQ and streams both inputs into the failure message, so a
 * failing row names itself. The kJou rows check that a 0x5C trail byte inside a double-byte
 * character is never taken for a separator.
 */
#include "PathJoin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kJou = "乗";  // in GBK its trail byte is 0x5C

// The expected values set the rules: white space around both parts is trimmed, doubled backslashes
// where the parts meet collapse to one, a leading backslash on the name is not doubled, and two
// empty parts still give a single backslash.
TEST(PathJoin, CombinePath) {
  struct Case {
    std::string folder, name, expected;
  };
  const Case cases[] = {
      {"D:\\Apps\\Editor\\", "\\bin\\edit.exe", "D:\\Apps\\Editor\\bin\\edit.exe"},
      {"D:\\Apps\\Editor\\", "Navolet.ini", "D:\\Apps\\Editor\\Navolet.ini"},
      {"D:\\Apps\\Editor", "", "D:\\Apps\\Editor\\"},
      {" D:\\Apps\\\\ ", "  bin\\edit.exe  ", "D:\\Apps\\bin\\edit.exe"},
      {"", "", "\\"},
      {"D:\\" + kJou, "a.exe", "D:\\" + kJou + "\\a.exe"},
      {"D:\\" + kJou + "\\", "a.exe", "D:\\" + kJou + "\\a.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombinePath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
  }
}

// A separator is added only when neither side supplies one, and an empty folder adds none; the
// name's own extra backslashes are kept, as the doubled row shows, and nothing is trimmed.
TEST(PathJoin, AppendPath) {
  struct Case {
    std::string folder, name, expected;
  };
  const Case cases[] = {
      {"D:\\Pkg", "*.*", "D:\\Pkg\\*.*"},
      {"D:\\Pkg\\", "\\a.dll", "D:\\Pkg\\a.dll"},
      {"", "\\a.dll", "\\a.dll"},
      {"D:\\Pkg", "\\\\a", "D:\\Pkg\\\\a"},
      // A folder ending in 乗 is not taken to end in a backslash.
      {"D:\\" + kJou, "a.dll", "D:\\" + kJou + "\\a.dll"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppendPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
  }
}

// The match ignores case and must end at a backslash or at the path's end, so "Program Files
// (x86)" is outside "Program Files"; an empty folder contains nothing. The kJou rows compare byte
// prefixes across a double-byte character.
TEST(PathJoin, IsSameOrInsideFolder) {
  struct Case {
    std::string path, folder;
    bool inside;
  };
  const Case cases[] = {
      {"C:\\Program Files", "C:\\Program Files", true},
      {"C:\\program files\\Common Files", "C:\\Program Files", true},
      {"C:\\Program Files (x86)", "C:\\Program Files", false},
      {"C:\\Program", "C:\\Program Files", false},
      {"C:\\Apps", "", false},
      // A folder is never the prefix of a name that only starts like it.
      {"D:\\" + kJou + "\\x", "D:\\" + kJou, true},
      {"D:\\" + kJou, "D:\\\x81", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSameOrInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
  }
}

}  // namespace
