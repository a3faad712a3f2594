/*
 * Tests ParseArguments against a table of accepted and refused command lines and against the
 * fields it fills for capture and prune. The table checks the command, the installer words and,
 * for a refusal, that the message holds a given part and stays on one line; the later tests check
 * paths kept as given, rules files kept in order, and where --utf8 counts as the program's own
 * option.
 */
#include "CliArguments.h"

#include <gtest/gtest.h>

namespace {

// One command line and its expected outcome; command and installer are checked only when accepted,
// errorPart only when refused.
struct Case {
  std::vector<std::string> words;
  bool accepted;
  CliCommand command;
  std::vector<std::string> installer;  // for accepted captures
  std::string errorPart;               // for refusals: part of the message
};

// The cases show the parsing rules: the first non-option word after capture's options starts the
// installer, and everything after it, options included, belongs to the installer; -- lets an
// installer name start with dashes; --wait-enter stands in place of an installer, never with one;
// prune takes its package among its --exclude options and refuses the capture-only
// --no-default-exclusions.
const Case kCases[] = {
    {{"--help"}, true, CliCommand::Help, {}, ""},
    {{"capture", "--help"}, true, CliCommand::Help, {}, ""},
    {{"show", "C:\\Pkg"}, true, CliCommand::Show, {}, ""},
    {{"capture", "--install-dir", "C:\\A", "--program", "C:\\A\\a.exe", "setup.exe", "/S",
      "--install-dir", "x"},
     true, CliCommand::Capture, {"setup.exe", "/S", "--install-dir", "x"}, ""},
    {{"capture", "--program", "C:\\A\\a.exe", "--install-dir", "C:\\A", "--", "--odd.exe", "a b"},
     true, CliCommand::Capture, {"--odd.exe", "a b"}, ""},
    {{"capture", "--install-dir", "C:\\A", "--program", "C:\\A\\a.exe", "--wait-enter"},
     true, CliCommand::Capture, {}, ""},
    {{}, false, CliCommand::Help, {}, "缺少命令"},
    {{"grab"}, false, CliCommand::Help, {}, "未知命令：grab"},
    {{"--verbose"}, false, CliCommand::Help, {}, "未知选项：--verbose"},
    {{"capture", "--install-dir", "C:\\A", "--program", "C:\\A\\a.exe", "--quiet", "s.exe"},
     false, CliCommand::Help, {}, "未知选项：--quiet"},
    {{"capture", "--program", "C:\\A\\a.exe", "s.exe"}, false, CliCommand::Help, {}, "--install-dir"},
    {{"capture", "--install-dir", "C:\\A", "s.exe"}, false, CliCommand::Help, {}, "--program"},
    {{"capture", "--install-dir", "C:\\A", "--program"}, false, CliCommand::Help, {}, "缺少参数"},
    {{"capture", "--install-dir", "C:\\A", "--install-dir", "C:\\B", "--program", "p", "s.exe"},
     false, CliCommand::Help, {}, "只能给一次"},
    {{"capture", "--install-dir", "C:\\A", "--program", "C:\\A\\a.exe"}, false, CliCommand::Help,
     {}, "缺少安装程序"},
    {{"capture", "--install-dir", "C:\\A", "--program", "C:\\A\\a.exe", "--wait-enter", "s.exe"},
     false, CliCommand::Help, {}, "不能同时"},
    {{"show"}, false, CliCommand::Help, {}, "show 需要一个参数"},
    {{"show", "a", "b"}, false, CliCommand::Help, {}, "show 需要一个参数"},
    // Exclusion rules.
    {{"capture", "--install-dir", "C:\\A", "--exclude", "a.txt", "--program", "C:\\A\\a.exe",
      "--no-default-exclusions", "--exclude", "b.txt", "s.exe", "--exclude", "c.txt"},
     true, CliCommand::Capture, {"s.exe", "--exclude", "c.txt"}, ""},
    {{"capture", "--install-dir", "C:\\A", "--program", "C:\\A\\a.exe", "--exclude"}, false,
     CliCommand::Help, {}, "--exclude 缺少参数"},
    {{"exclusions"}, true, CliCommand::Exclusions, {}, ""},
    {{"exclusions", "--help"}, true, CliCommand::Help, {}, ""},
    {{"exclusions", "x"}, false, CliCommand::Help, {}, "exclusions 不带参数"},
    {{"prune", "C:\\Pkg", "--exclude", "a.txt"}, true, CliCommand::Prune, {}, ""},
    {{"prune", "--exclude", "a.txt", "--exclude", "b.txt", "C:\\Pkg"}, true, CliCommand::Prune, {}, ""},
    {{"prune", "C:\\Pkg"}, false, CliCommand::Help, {}, "--exclude FILE"},
    {{"prune", "--exclude", "a.txt"}, false, CliCommand::Help, {}, "prune 需要一个软件包"},
    {{"prune", "A", "B", "--exclude", "a.txt"}, false, CliCommand::Help, {}, "prune 需要一个软件包"},
    {{"prune", "A", "--exclude", "a.txt", "--no-default-exclusions"}, false, CliCommand::Help, {},
     "未知选项：--no-default-exclusions"},
};

TEST(CliArguments, AcceptsTheInterfaceAndRefusesEverythingElseWithAOneLineMessage) {
  for (const Case& c : kCases) {
    std::string joined;
    for (const auto& w : c.words) joined += w + " ";
    // The joined words name the failing case in the test output.
    SCOPED_TRACE(joined);
    CliArguments arguments;
    std::string error;
    ASSERT_EQ(ParseArguments(c.words, arguments, error), c.accepted) << error;
    if (c.accepted) {
      EXPECT_EQ(arguments.Command, c.command);
      // Installer is compared for every accepted case, so commands other than capture must leave
      // it empty.
      EXPECT_EQ(arguments.Installer, c.installer);
      EXPECT_TRUE(error.empty());
    } else {
      // A refusal must carry the expected part and no line break, since main prints it as a single
      // line.
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
}

TEST(CliArguments, CaptureKeepsBothPathsAsGiven) {
  CliArguments arguments;
  std::string error;
  // The leading and trailing spaces of the install directory survive, so the parser trims nothing.
  ASSERT_TRUE(ParseArguments({"capture", "--install-dir", " D:\\游戏 ", "--program",
                              "D:\\游戏\\x.exe", "--wait-enter"},
                             arguments, error));
  EXPECT_EQ(arguments.InstallDir, " D:\\游戏 ");
  EXPECT_EQ(arguments.Program, "D:\\游戏\\x.exe");
  EXPECT_TRUE(arguments.WaitEnter);
  EXPECT_FALSE(arguments.FullRescan);
  CliArguments full;
  // --full-rescan may come before --install-dir, and FullRescan stays false without it.
  ASSERT_TRUE(ParseArguments({"capture", "--full-rescan", "--install-dir", "C:\\A", "--program",
                              "C:\\A\\a.exe", "s.exe"},
                             full, error));
  EXPECT_TRUE(full.FullRescan);
}

TEST(CliArguments, RulesFilesAreKeptInTheirOrder) {
  CliArguments arguments;
  std::string error;
  ASSERT_TRUE(ParseArguments({"capture", "--install-dir", "C:\\A", "--exclude", "b.txt", "--program",
                              "C:\\A\\a.exe", "--exclude", "a.txt", "--wait-enter"},
                             arguments, error));
  EXPECT_EQ(arguments.ExcludeFiles, (std::vector<std::string>{"b.txt", "a.txt"}));
  EXPECT_FALSE(arguments.NoDefaultExclusions);
  // The same object is parsed again, so this also checks that the capture's files are not kept:
  // only x.txt and y.txt remain.
  ASSERT_TRUE(ParseArguments({"prune", "--exclude", "x.txt", "D:\\绿色", "--exclude", "y.txt"},
                             arguments, error));
  EXPECT_EQ(arguments.Package, "D:\\绿色");
  EXPECT_EQ(arguments.ExcludeFiles, (std::vector<std::string>{"x.txt", "y.txt"}));
}

TEST(CliArguments, Utf8StandsBeforeTheCommandOrAmongItsOptions) {
  const std::vector<std::vector<std::string>> withUtf8 = {
      {"--utf8", "show", "C:\\Pkg"},
      {"show", "C:\\Pkg", "--utf8"},
      {"exclusions", "--utf8"},
      {"prune", "--utf8", "C:\\Pkg", "--exclude", "a.txt"},
      {"capture", "--utf8", "--install-dir", "C:\\A", "--program", "C:\\A\\a.exe", "s.exe"},
      {"--utf8", "grab"},  // refused, but its message is written in UTF-8
  };
  for (const auto& words : withUtf8) {
    CliArguments arguments;
    std::string error;
    // The result is ignored, since the last command line is refused; Utf8 must be set either way.
    ParseArguments(words, arguments, error);
    EXPECT_TRUE(arguments.Utf8) << words[0] << " " << words[1];
  }
  // After the installer it is the installer's own.
  CliArguments arguments;
  std::string error;
  // Words after the installer are left to it, --utf8 included.
  ASSERT_TRUE(ParseArguments({"capture", "--install-dir", "C:\\A", "--program", "C:\\A\\a.exe",
                              "s.exe", "--utf8"},
                             arguments, error));
  EXPECT_FALSE(arguments.Utf8);
  EXPECT_EQ(arguments.Installer, (std::vector<std::string>{"s.exe", "--utf8"}));
  // --utf8 alone is not a command.
  EXPECT_FALSE(ParseArguments({"--utf8"}, arguments, error));
  EXPECT_NE(error.find("缺少命令"), std::string::npos);
}

}  // namespace
