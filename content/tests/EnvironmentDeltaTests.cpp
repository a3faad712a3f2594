// The environment an installation added, as the package's [Environment]
// lines: what a list variable keeps of its new value, what is reported as
// replaced, and how the machine's and the user's keys merge. Portable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EnvironmentDelta.h"

namespace {

using Variables = std::vector<EnvironmentSetting>;

// The expected lines show each spelling as its placeholder: the long one as %CIDir%, the 8.3 one
// as %CIDirShort%, and the long one written with forward slashes as %CIDirSlash%.
const std::vector<FolderSpelling> kInstallDir =
    SpellingsOf("C:\\Program Files\\Tool", "C:\\PROGRA~1\\Tool");

// The usual old value: when the new value keeps these entries intact, the expected line collapses
// them into one reference to the variable itself.
const char kHostPath[] = "C:\\Windows\\system32;C:\\Windows";

TEST(EnvironmentDelta, OneKeysChangesBecomeLines) {
  // One key scanned before and after the installation, the [Environment] lines expected from it,
  // and the names reported as replaced, in output order.
  struct Case {
    const char* what;
    Variables before;
    Variables after;
    std::vector<std::string> lines;
    std::vector<std::string> replaced;
  };
  // Old entries are matched ignoring case, trailing backslashes and spaces. A list whose old
  // entries stay together in order becomes a reference with new entries around it. Reordered, lost
  // or split old entries cannot be written that way, so the whole value is written and the name
  // goes into replaced. A new variable that refers to another new one is written after it. Removed
  // variables produce no line. Names holding = or empty, and values with line breaks, are also
  // dropped.
  const Case kCases[] = {
      {"appended", {{"PATH", kHostPath}},
       {{"PATH", std::string(kHostPath) + ";C:\\Program Files\\Tool\\bin"}},
       {"PATH=%PATH%;%CIDir%\\bin"}, {}},
      {"prepended, the 8.3 spelling", {{"Path", kHostPath}},
       {{"Path", std::string("C:\\PROGRA~1\\Tool\\bin;") + kHostPath}},
       {"Path=%CIDirShort%\\bin;%Path%"}, {}},
      {"both sides, several entries",
       {{"PATH", kHostPath}},
       {{"PATH", std::string("C:\\Program Files\\Tool;D:\\x;") + kHostPath + ";C:\\Program Files\\Tool\\lib"}},
       {"PATH=%CIDir%;D:\\x;%PATH%;%CIDir%\\lib"}, {}},
      {"old entries in other case, with trailing backslashes and spaces",
       {{"PATH", "C:\\Windows\\System32\\;c:\\windows;"}},
       {{"PATH", "c:\\WINDOWS\\system32 ;C:\\Windows\\\\;%USERPROFILE%\\bin"}},
       {"PATH=%PATH%;%USERPROFILE%\\bin"}, {}},
      {"only the spelling of old entries changed", {{"PATH", kHostPath}},
       {{"PATH", "c:\\windows\\SYSTEM32\\;C:\\Windows;"}}, {}, {}},
      {"new variables; one that refers to another comes after it, its reference kept",
       {{"TEMP", "%USERPROFILE%\\Temp"}},
       {{"APP_CFG", "%APP_HOME%\\cfg;C:/Program Files/Tool/etc"}, {"TEMP", "%USERPROFILE%\\Temp"},
        {"APP_HOME", "C:\\Program Files\\Tool"}, {"APP_MODE", "full"}},
       {"APP_HOME=%CIDir%", "APP_MODE=full", "APP_CFG=%APP_HOME%\\cfg;%CIDirSlash%/etc"}, {}},
      {"a new Path of the key extends the Path of the machine", {},
       {{"Path", "C:\\Program Files\\Tool\\bin;"}}, {"Path=%Path%;%CIDir%\\bin"}, {}},
      {"a plain variable changed", {{"APP_MODE", "old"}}, {{"app_mode", "C:\\Program Files\\Tool"}},
       {"app_mode=%CIDir%"}, {"app_mode"}},
      {"a list whose old entries were reordered", {{"PATHEXT", ".COM;.EXE;.BAT"}},
       {{"PATHEXT", ".EXE;.COM;.BAT;.TOOL"}}, {"PATHEXT=.EXE;.COM;.BAT;.TOOL"}, {"PATHEXT"}},
      {"a list that lost an entry", {{"LIBS", "C:\\a;C:\\b;C:\\c"}}, {{"LIBS", "C:\\a;C:\\c;C:\\d"}},
       {"LIBS=C:\\a;C:\\c;C:\\d"}, {"LIBS"}},
      {"a list whose old entries were split by a new one", {{"PSModulePath", "C:\\a;C:\\b"}},
       {{"PSModulePath", "C:\\a;C:\\Program Files\\Tool\\ps;C:\\b"}},
       {"PSModulePath=C:\\a;%CIDir%\\ps;C:\\b"}, {"PSModulePath"}},
      {"removed and unchanged variables, and lines no settings file holds",
       {{"GONE", "x"}, {"SAME", "y"}},
       {{"SAME", "y"}, {"TWO", "line\r\nbreak"}, {"A=B", "c"}, {"", "d"}}, {}, {}},
  };
  for (const Case& c : kCases) {
    // A list with a single before/after pair, as a scan of one key.
    const EnvironmentDelta delta = CompareEnvironmentKeys({{c.before, c.after}}, kInstallDir);
    EXPECT_EQ(delta.Lines, c.lines) << c.what;
    EXPECT_EQ(delta.Replaced, c.replaced) << c.what;
  }
}

TEST(EnvironmentDelta, TheMachinesAndTheUsersKeysMergeIntoOneLinePerVariable) {
  struct Case {
    const char* what;
    // Each side is a before/after pair for one key.
    EnvironmentKeyScans machine;
    EnvironmentKeyScans user;
    std::vector<std::string> lines;
  };
  // In the last case the line keeps the machine's spelling of the name and the user's value.
  // Nothing is reported as replaced, because neither key held the variable before.
  const Case kCases[] = {
      // Windows builds Path as the machine's, then the user's: the entries
      // keep that order on either side of the one reference.
      {"both add to PATH",
       {{{"Path", kHostPath}}, {{"Path", std::string("C:\\m1;") + kHostPath + ";C:\\Program Files\\Tool\\m2"}}},
       {{{"PATH", "%USERPROFILE%\\bin"}}, {{"PATH", "C:\\u1;%USERPROFILE%\\bin;C:\\Program Files\\Tool\\u2"}}},
       {"Path=C:\\m1;C:\\u1;%Path%;%CIDir%\\m2;%CIDir%\\u2"}},
      {"the user's first Path after the machine's entries",
       {{{"Path", kHostPath}}, {{"Path", std::string(kHostPath) + ";C:\\m"}}},
       {{}, {{"Path", "C:\\Program Files\\Tool\\bin"}}},
       {"Path=%Path%;C:\\m;%CIDir%\\bin"}},
      {"the user's value overrides the machine's",
       {{}, {{"APP_HOME", "C:\\machine"}, {"MACHINE_ONLY", "1"}}},
       {{}, {{"app_home", "C:\\Program Files\\Tool"}}},
       {"APP_HOME=%CIDir%", "MACHINE_ONLY=1"}},
  };
  for (const Case& c : kCases) {
    // Machine first, user second: the merged entry order depends on this argument order.
    const EnvironmentDelta delta = CompareEnvironmentKeys({c.machine, c.user}, kInstallDir);
    EXPECT_EQ(delta.Lines, c.lines) << c.what;
    // No case here changes a value that existed before, so nothing may be reported as replaced.
    EXPECT_TRUE(delta.Replaced.empty()) << c.what;
  }
}

TEST(EnvironmentDelta, ALineSplitsAtItsFirstEqualsSign) {
  struct Case {
    const char* line;
    bool valid;
    const char* name;
    const char* value;
  };
  // The split is at the first = only, so OPTS=a=b keeps a=b as its value and EMPTY= is valid with
  // an empty value. A line without =, or one whose name would be empty because it starts with =,
  // is refused.
  const Case kCases[] = {
      {"PATH=%PATH%;%CIDir%\\bin", true, "PATH", "%PATH%;%CIDir%\\bin"},
      {"OPTS=a=b", true, "OPTS", "a=b"},
      {"EMPTY=", true, "EMPTY", ""},
      {"no equals sign", false, "", ""},
      {"=C:=C:\\", false, "", ""},
  };
  for (const Case& c : kCases) {
    std::string name, value;
    // ASSERT stops a case whose validity is wrong before its name and value are read; a refused
    // line's outputs are not checked at all.
    ASSERT_EQ(SplitEnvironmentLine(c.line, name, value), c.valid) << c.line;
    if (!c.valid) continue;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
