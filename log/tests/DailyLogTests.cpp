/*
 * Tests DailyLog by building logs over a temporary folder and a fake clock, then checking what
 * lands in the dated files and on captured standard output. The fixture makes a log for
 * QuillanBuilder.exe in its own temp folder, and SetFakeNow moves a shared time that every
 * WriteLine reads, so tests choose the date and the file. Because the file opens with an extra
 * "Open ... successful!" line, tests compare the file after that line with the captured output.
 */
#include "DailyLog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "FileSystem.h"
#include "TempFolder.h"
#include "UniqueHandle.h"
#include "UnicodeNames.h"
#include "WideText.h"

namespace {

// Shared by every test; FakeClock hands out whatever was last set, and the log reads it on each
// WriteLine, so changing it between writes changes the day.
SYSTEMTIME fakeNow;

void WINAPI FakeClock(SYSTEMTIME* time) { *time = fakeNow; }

void SetFakeNow(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
  fakeNow = SYSTEMTIME{};
  fakeNow.wYear = year;
  fakeNow.wMonth = month;
  fakeNow.wDay = day;
  fakeNow.wHour = hour;
  fakeNow.wMinute = minute;
  fakeNow.wSecond = second;
  fakeNow.wMilliseconds = ms;
}

class DailyLogTest : public ::testing::Test {
 protected:
  // Setting the time after building the log is enough, since the log reads the clock only when
  // writing; 2010-05-25 10:11:12.007 gives the file QuillanBuilder20100525.log and the header
  // "10:11:12.007".
  DailyLogTest() : log_(folder_.Path() + "\\QuillanBuilder.exe", FakeClock) {
    SetFakeNow(2010, 5, 25, 10, 11, 12, 7);
  }
  // The log is a text-mode stream: lines end in CR LF on disk.
  static std::string ReadLogFile(const std::string& path) {
    // A CR is dropped only when an LF follows it, so a lone CR in a message survives.
    std::string text = ReadWholeFile(path);
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    }
    return lines;
  }
  std::string LogPath(const char* date) const {
    return folder_.Path() + "\\LOG\\QuillanBuilder" + date + ".log";
  }

  // Declared before log_ so it is built first: log_'s constructor reads folder_.Path().
  TempFolder folder_{"log"};
  DailyLog log_;
};

TEST_F(DailyLogTest, BuilderStartUpMaskWritesNothingAndMakesNoFolder) {
  // Clears all seven level bits, so WriteLine returns at its mask test before EnsureOpen runs,
  // leaving no output and no LOG folder.
  log_.LevelMask &= ~DailyLog::kAllLevels;
  testing::internal::CaptureStdout();
  for (std::uint32_t level = 1; level <= 0x40; level <<= 1) {
    log_.WriteLine(level, "x.cpp", 1, "line %u", level);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(PathExists(folder_.Path() + "\\LOG"));
}

TEST_F(DailyLogTest, EnabledLinesGoToTheDatedFileAndStandardOutput) {
  testing::internal::CaptureStdout();
  // The default mask 0x63 lacks the debug bit 0x04, so this line is dropped.
  log_.WriteLine(LogDebug, "a.cpp", 1, "dropped");
  log_.WriteLine(LogError, "b.cpp", 42, "ContentReg::NewRegValue, 1, %d", 2);
  // 0x21 passes through its info bit 0x01 but is named by its highest bit, 0x20, so it reads
  // ERROR.
  log_.WriteLine(0x21, "c.cpp", 7, "shares the info bit");
  const std::string out = testing::internal::GetCapturedStdout();

  const std::string path = LogPath("20100525");
  const std::string file = ReadLogFile(path);
  const std::string opened = "Open " + path + " successful!\n";
  ASSERT_EQ(file.compare(0, opened.size(), opened), 0) << file;
  const std::string lines = file.substr(opened.size());
  EXPECT_EQ(lines, out);
  const std::regex expected(
      "10:11:12\\.007 ERROR  TID=[0-9A-F]{8} b\\.cpp\\(42\\): ContentReg::NewRegValue, 1, 2\n"
      "10:11:12\\.007 ERROR  TID=[0-9A-F]{8} c\\.cpp\\(7\\): shares the info bit\n");
  EXPECT_TRUE(std::regex_match(lines, expected)) << lines;
}

// A capture leaves its own log out of the package by this test: it must
// know every file the log writes, and nothing else.
TEST_F(DailyLogTest, ItsOwnDailyFilesAreKnownAndNoOthers) {
  // Written first so the dated file exists before the name checks.
  log_.WriteLine(LogError, "a.cpp", 1, "x");
  const std::string module = folder_.Path() + "\\QuillanBuilder.exe";
  ASSERT_TRUE(PathExists(LogPath("20100525")));
  EXPECT_TRUE(IsDailyLogFile(module, LogPath("20100525")));
  // Letter case is ignored in folder, name and extension, and the eight digits are not checked as
  // a real date.
  EXPECT_TRUE(IsDailyLogFile(module, folder_.Path() + "\\log\\quillanbuilder20991231.LOG"));
  EXPECT_EQ(DailyLogFolder(module), folder_.Path() + "\\LOG");
  // Rejected in turn: seven digits, a non-digit in the date, another extension, another module
  // name, a subfolder, the executable's own folder, and a bare name with no backslash.
  for (const std::string& other :
       {folder_.Path() + "\\LOG\\QuillanBuilder2010052.log",
        folder_.Path() + "\\LOG\\QuillanBuilder2010052x.log",
        folder_.Path() + "\\LOG\\QuillanBuilder20100525.txt",
        folder_.Path() + "\\LOG\\QuillanCli20100525.log",
        folder_.Path() + "\\LOG\\Sub\\QuillanBuilder20100525.log",
        folder_.Path() + "\\QuillanBuilder20100525.log", std::string("QuillanBuilder20100525.log")}) {
    EXPECT_FALSE(IsDailyLogFile(module, other)) << other;
  }
}

TEST(DailyLogLevels, NamesFollowTheHighestBit) {
  struct Case {
    std::uint32_t level;
    const char* name;
  };
  // 0x80 shifts down to 1 after seven shifts, never to 0, so it is UNKNOWN; 0x80000000u is
  // negative as a signed value and the arithmetic shift never reaches 0.
  const Case cases[] = {{0x01, "INFO  "}, {0x02, "WARN  "}, {0x04, "DEBUG "},  {0x08, "DETAIL"},
                        {0x10, "TRACE "}, {0x20, "ERROR "}, {0x40, "FATAL "},  {0x21, "ERROR "},
                        {0x80, "UNKNOWN"}, {0x81, "UNKNOWN"}, {0x80000000u, "UNKNOWN"}};
  for (const Case& c : cases) EXPECT_STREQ(DailyLog::LevelName(c.level), c.name) << c.level;
}

TEST_F(DailyLogTest, UnknownLevelIsWrittenWhenTheMaskHasItsBit) {
  // A mask bit outside the seven named levels still lets a line of that level through.
  log_.LevelMask = 0x80;
  testing::internal::CaptureStdout();
  log_.WriteLine(0x80, "u.cpp", 3, "odd");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" UNKNOWN TID="), std::string::npos) << out;
}

TEST_F(DailyLogTest, MidnightSwitchesFilesAndKeepsTheEarlierOneOpen) {
  testing::internal::CaptureStdout();
  // Crossing midnight changes the packed date, so the second write makes EnsureOpen open the next
  // day's file.
  SetFakeNow(2010, 5, 25, 23, 59, 59, 990);
  log_.WriteLine(LogError, "m.cpp", 1, "before");
  SetFakeNow(2010, 5, 26, 0, 0, 0, 10);
  log_.WriteLine(LogError, "m.cpp", 2, "after");
  testing::internal::GetCapturedStdout();

  const std::string first = ReadLogFile(LogPath("20100525"));
  const std::string second = ReadLogFile(LogPath("20100526"));
  EXPECT_NE(first.find("before"), std::string::npos);
  EXPECT_EQ(first.find("after"), std::string::npos);
  EXPECT_NE(second.find("after"), std::string::npos);
  // Still open, shared for reading only: nobody may write it.
  UniqueFile writer(CreateFileW(Wide(LogPath("20100525")).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(writer.Valid());
}

TEST_F(DailyLogTest, SameDayOfAnotherMonthOpensItsOwnFile) {
  testing::internal::CaptureStdout();
  SetFakeNow(2010, 5, 5, 12, 0, 0, 0);
  log_.WriteLine(LogError, "d.cpp", 1, "may");
  // Same day number, another month: 20100505 and 20100605 pack differently, so a second file
  // opens.
  SetFakeNow(2010, 6, 5, 12, 0, 0, 0);
  log_.WriteLine(LogError, "d.cpp", 2, "june");
  testing::internal::GetCapturedStdout();
  EXPECT_NE(ReadLogFile(LogPath("20100505")).find("may"), std::string::npos);
  const std::string june = ReadLogFile(LogPath("20100605"));
  EXPECT_NE(june.find("june"), std::string::npos);
  EXPECT_EQ(june.find("may"), std::string::npos);
}

TEST_F(DailyLogTest, OverlongMessageIsCutButKeepsItsLineFeed) {
  // 40000 characters overflow the 32768-byte buffer: the text is capped at 32766 bytes, then the
  // line feed makes 32767, one less than kLineBufferSize.
  const std::string huge(40000, 'x');
  testing::internal::CaptureStdout();
  log_.WriteLine(LogError, "l.cpp", 1, "%s", huge.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.size(), DailyLog::kLineBufferSize - 1);
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out.find('\n'), out.size() - 1);
}

TEST(DailyLogFolders, CreateFolderPathMakesEveryLevel) {
  TempFolder folder("logdir");
  // Non-ASCII names, and a 150-character name whose two levels take the path past MAX_PATH; the
  // trailing backslash makes the last level created inside the loop.
  for (const std::string& name : {std::string("乗"), std::string("한국어 😀"), std::string(150, 'x')}) {
    const std::string deep = folder.Path() + "\\a\\" + name + "\\" + name + "\\LOG\\";
    EXPECT_TRUE(CreateFolderPath(deep)) << name;
    EXPECT_TRUE(IsDirectory(folder.Path() + "\\a\\" + name + "\\" + name + "\\LOG")) << name;
    // A second call finds the folder already there and returns true straight away.
    EXPECT_TRUE(CreateFolderPath(deep)) << name;  // already there
  }
}

// Lines come in UTF-8 and go out in the system code page, as the log has
// always been written: what the code page holds comes back exactly, any
// other character as the code page's '?', and the line is written all
// the same, to the file and to standard output alike.
TEST_F(DailyLogTest, LinesAreWrittenInTheCodePageWithWhatItCannotHoldAsQuestionMarks) {
  testing::internal::CaptureStdout();
  log_.WriteLine(LogError, "u.cpp", 1, "GBK: %s", "運 绿色 软件");
  for (const UnicodeName& name : UnicodeNames()) {
    log_.WriteLine(LogError, "u.cpp", 2, "[%s]", name.Text.c_str());
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string file = ReadLogFile(LogPath("20100525"));
  // Standard output is captured rather than a console, so it gets the same code-page bytes as the
  // file once the "Open" line is skipped.
  EXPECT_EQ(file.substr(file.find('\n') + 1), out);
  const std::string text = SystemCodePage().ToUtf8(out);
  std::vector<std::string> messages;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    // Keeps only the message after the "file(line): " header.
    messages.push_back(line.substr(line.find("): ") + 3));
  }
  std::vector<std::string> expected = {"GBK: 運 绿色 软件"};
  for (const UnicodeName& name : UnicodeNames()) {
    std::string bytes;
    // A name the code page cannot hold is expected back as its lossy round trip, which must show
    // at least one '?'.
    const bool fits = SystemCodePage().FromUtf8(name.Text, bytes);
    // The characters outside the code page are gone, the line is not.
    expected.push_back("[" + (fits ? name.Text : SystemCodePage().ToUtf8(bytes)) + "]");
    if (!fits) {
      EXPECT_NE(expected.back().find('?'), std::string::npos) << name.What;
    }
  }
  EXPECT_EQ(messages, expected);
}

// The executable's folder may hold any character and be longer than the
// classic path limit: the log finds its folder and names it in its first
// line as the code page allows.
TEST(DailyLogFolders, AnExecutableFolderBeyondTheCodePageAndThePathLimitGetsItsLog) {
  TempFolder folder("logpath");
  const std::string module = folder.Path() + "\\한국어 😀\\" + std::string(200, 'd') + "\\Tool.exe";
  // The assert makes sure the test really goes past the classic path limit.
  ASSERT_GE(module.size(), static_cast<std::size_t>(MAX_PATH));
  SetFakeNow(2010, 5, 25, 10, 11, 12, 7);
  DailyLog log(module, FakeClock);
  testing::internal::CaptureStdout();
  log.WriteLine(LogError, "p.cpp", 1, "x");
  testing::internal::GetCapturedStdout();
  const std::string path = DailyLogFolder(module) + "\\Tool20100525.log";
  EXPECT_TRUE(PathExists(path));
  const std::string text = SystemCodePage().ToUtf8(ReadWholeFile(path));
  std::string opened;
  SystemCodePage().FromUtf8("Open " + path + " successful!", opened);
  // The Korean and emoji folder names may become '?' in the code page, so the expected first line
  // goes through the same conversion, and the comparison stops at the CR that the text-mode stream
  // puts before LF.
  EXPECT_EQ(text.substr(0, text.find('\r')), SystemCodePage().ToUtf8(opened));
}

}  // namespace
