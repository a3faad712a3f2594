#include "ProcessRunner.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <memory>

#include "FileSystem.h"
#include "PathJoin.h"
#include "TempFolder.h"
#include "UnicodeNames.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

ProcessRunOptions TickCounter(int& ticks) {
  ProcessRunOptions options;
  options.OnTick = [&ticks] { ++ticks; };
  return options;
}

TEST(ProcessRunner, QuotesEachWordSoTheRunTimeSplitsItBack) {
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  const Case cases[] = {
      {{"setup.exe", "/S"}, "setup.exe /S"},
      {{"C:\\My Setup\\setup.exe", ""}, "\"C:\\My Setup\\setup.exe\" \"\""},
      {{"x", "D:\\目录 一\\"}, "x \"D:\\目录 一\\\\\""},
      {{"x", "say \"hi\""}, "x \"say \\\"hi\\\"\""},
      {{"x", "a\\\\\"b"}, "x \"a\\\\\\\\\\\"b\""},
      {{"x", "C:\\plain\\path"}, "x C:\\plain\\path"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteCommandLine(c.words), c.line);
}

// The words a Unicode program's run-time finds in a command line: the line
// in UTF-16, split by the shell's rules.
std::vector<std::wstring> SplitAsTheRunTimeDoes(const std::string& line) {
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(
      CommandLineToArgvW(Wide(line).c_str(), &count), &LocalFree);
  std::vector<std::wstring> words;
  for (int i = 0; argv && i < count; ++i) words.push_back(argv.get()[i]);
  return words;
}

// Every character is copied whole; only real backslashes and quotes are
// escaped, whatever the characters around them.
TEST(ProcessRunner, UnicodeWordsAreQuotedByCharacters) {
  struct Case {
    std::string word;
    std::string quoted;  // as it stands in the line
  };
  std::vector<Case> cases = {
      {"C:\\目录 運", "\"C:\\目录 運\""},
      {"誠\"引号", "\"誠\\\"引号\""},
      // Real backslashes after such a character are still doubled where
      // a quote follows them.
      {"D:\\運 目录\\", "\"D:\\運 目录\\\\\""},
      {"運\\\"", "\"運\\\\\\\"\""},
      {"a\t誠", "\"a\t誠\""},
  };
  for (const UnicodeName& name : UnicodeNames()) {
    cases.push_back({name.Text, name.Text});
    cases.push_back({name.Text + " \\" + name.Text + "\\", "\"" + name.Text + " \\" + name.Text + "\\\\\""});
  }
  for (const Case& c : cases) {
    const std::string line = QuoteCommandLine({"x", c.word, "next"});
    EXPECT_EQ(line, "x " + c.quoted + " next") << c.word;
    // The word after it stays a word of its own.
    const std::vector<std::wstring> expected = {L"x", Wide(c.word), L"next"};
    EXPECT_EQ(SplitAsTheRunTimeDoes(line), expected) << line;
  }
}

// The started program gets its words and its own path exactly, from a
// folder whose name no code page holds.
TEST(ProcessRunner, UnicodeProgramPathsAndWordsReachTheProgram) {
  std::string names;
  for (const UnicodeName& name : UnicodeNames()) names += name.Text;
  TempFolder folder("start " + names);
  const std::string program = CombinePath(folder.Path(), names + ".exe");
  ASSERT_TRUE(CopyFileW(Wide(QUILLAN_JOB_PROBE).c_str(), WidePath(program).c_str(), FALSE));
  const std::string report = CombinePath(folder.Path(), names + ".txt");
  std::vector<std::string> words = {program, "report", report};
  for (const UnicodeName& name : UnicodeNames()) words.push_back(name.Text + " \"" + name.Text + "\\");
  const ProcessOutcome outcome = RunProcessTreeAndWait(words);
  ASSERT_TRUE(outcome.Started) << outcome.StartError;
  EXPECT_EQ(outcome.ExitCode, 0u);
  std::string expected = program + "\n";
  for (std::size_t i = 3; i < words.size(); ++i) expected += words[i] + "\n";
  EXPECT_EQ(ReadWholeFile(report), expected);
}

TEST(ProcessRunner, WaitsForAChildThatOutlivesTheInstaller) {
  TempFolder folder("job 運");
  const std::string marker = CombinePath(folder.Path(), "child done 한국어.txt");
  int ticks = 0;
  const ProcessOutcome outcome =
      RunProcessTreeAndWait({QUILLAN_JOB_PROBE, "parent", "1500", marker}, TickCounter(ticks));
  ASSERT_TRUE(outcome.Started);
  EXPECT_EQ(outcome.ExitCode, 0u);
  EXPECT_TRUE(PathExists(marker)) << "returned before the child had finished";
  EXPECT_GT(ticks, 0);
}

TEST(ProcessRunner, ReportsTheInstallersExitCode) {
  const ProcessOutcome outcome = RunProcessTreeAndWait({QUILLAN_JOB_PROBE, "exit", "7"});
  ASSERT_TRUE(outcome.Started);
  EXPECT_EQ(outcome.ExitCode, 7u);
}

TEST(ProcessRunner, RunsABatchFileWithItsArgumentsUnchanged) {
  TempFolder folder("bat dir");
  const std::string script = CombinePath(folder.Path(), "set up.bat");
  const std::string output = CombinePath(folder.Path(), "out.txt");
  ASSERT_TRUE(WriteWholeFile(script, "@echo %~1>\"%~2\"\r\n@exit /b 3\r\n"));
  const ProcessOutcome outcome = RunProcessTreeAndWait({script, "two words", output});
  ASSERT_TRUE(outcome.Started);
  EXPECT_EQ(outcome.ExitCode, 3u);
  EXPECT_EQ(ReadWholeFile(output), "two words\r\n");
}

TEST(ProcessRunner, AProgramThatDoesNotExistIsNotStarted) {
  const ProcessOutcome outcome = RunProcessTreeAndWait({"C:\\no such\\setup.exe"});
  EXPECT_FALSE(outcome.Started);
  EXPECT_NE(outcome.StartError, 0u);
}

// The objects a held JobProbe uses (see JobProbe.cpp). Going out of scope
// releases the probe, so a probe that still runs ends whatever the test
// found.
class ProbeHold {
 public:
  ProbeHold()
      : name_("Local\\QuillanProbe-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(++count_)),
        alive_(CreateMutexW(nullptr, FALSE, Wide(name_ + "-alive").c_str())),
        ready_(CreateEventW(nullptr, TRUE, FALSE, Wide(name_ + "-ready").c_str())),
        release_(CreateEventW(nullptr, TRUE, FALSE, Wide(name_ + "-release").c_str())) {}
  ~ProbeHold() { SetEvent(release_.Get()); }
  ProbeHold(const ProbeHold&) = delete;
  ProbeHold& operator=(const ProbeHold&) = delete;

  bool Made() const { return alive_ && ready_ && release_; }
  const std::string& Name() const { return name_; }
  // The probe holds its mutex and waits to be released.
  bool WaitUntilHeld() const { return WaitForSingleObject(ready_.Get(), 60000) == WAIT_OBJECT_0; }
  // The probe was ended while it held its mutex: the system abandoned it.
  bool ProbeWasEnded() const { return WaitForSingleObject(alive_.Get(), 0) == WAIT_ABANDONED; }

 private:
  static inline int count_ = 0;
  std::string name_;
  UniqueKernelHandle alive_, ready_, release_;
};

// A registry import that hangs must not go on writing after the launcher
// has moved on: when the time is up, the whole tree is ended.
TEST(ProcessRunner, ABoundedRunEndsTheWholeTreeWhenTheTimeIsUp) {
  ProbeHold hold;
  ASSERT_TRUE(hold.Made());
  ProcessRunOptions options;
  options.TimeoutMs = 1;
  bool held = false;
  // The wait ticks before it looks at the time, so the time runs out only
  // once the probe's child (the installer's started parent is gone by
  // then) is known to run.
  options.OnTick = [&] { held = held || hold.WaitUntilHeld(); };
  const ProcessOutcome outcome =
      RunProcessTreeAndWait({QUILLAN_JOB_PROBE, "parent-hold", hold.Name()}, options);
  ASSERT_TRUE(outcome.Started);
  EXPECT_TRUE(outcome.TimedOut);
  ASSERT_TRUE(held) << "the time ran out before the child was known to run";
  EXPECT_TRUE(hold.ProbeWasEnded()) << "the child still runs after the time was up";
}

}  // namespace

namespace {

TEST(ProcessRunner, ArgumentsOfACommandLineComeAsGiven) {
  struct Case {
    std::string line;
    std::string arguments;
  };
  const Case cases[] = {
      {"\"C:\\绿色 软件\\Navolet.exe\" one \"two three\"", "one \"two three\""},
      {"Navolet.exe   -x  \"C:\\目录 一\\\"", "-x  \"C:\\目录 一\\\""},
      {"\"C:\\a b\\Navolet.exe\"", ""},
      {"Navolet.exe", ""},
      {"\"C:\\a b\\Navolet.exe\"\t乗", "乗"},
      // A program name ending in 運 (DF 5C): quotes have no escapes there.
      {"\"C:\\目录 運\\運\" a", "a"},
      {"C:\\目录\\運 \"運\"", "\"運\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentsOfCommandLine(c.line), c.arguments) << c.line;
}

// The launcher's second start adds its program to the first start's job by
// name; the first one's wait covers both.
TEST(ProcessRunner, ANamedJobIsSharedAndItsWaitCoversEveryProcessInIt) {
  TempFolder folder("named job");
  const std::string name = "Local\\QuillanTestJob-" + std::to_string(GetCurrentProcessId());
  ProcessJob first;
  bool existed = true;
  ASSERT_EQ(first.Create(name, &existed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(existed);
  ProcessJob again;
  ASSERT_EQ(again.Create(name, &existed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(existed);

  ProcessJob second;
  ASSERT_EQ(second.Open(name), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string marker = CombinePath(folder.Path(), "late child.txt");
  const std::string commandLine =
      QuoteCommandLine({QUILLAN_JOB_PROBE, "parent", "1500", marker});
  // Refused before it runs: the process never starts and leaves the job.
  EXPECT_FALSE(second.Start(commandLine, ProcessRunOptions(), [] { return false; }).Started);
  EXPECT_EQ(first.ActiveProcesses(), 0u);

  ASSERT_TRUE(second.Start(commandLine, ProcessRunOptions(), [&] {
    // Suspended but counted: the first start sees it before it runs.
    return first.ActiveProcesses() == 1;
  }).Started);
  EXPECT_TRUE(first.WaitUntilEmpty(ProcessRunOptions()));
  EXPECT_TRUE(PathExists(marker)) << "the wait ended before the second start's child";
}

}  // namespace
