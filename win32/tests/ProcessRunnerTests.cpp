#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include "FileSystem.h"
#include "PathJoin.h"
#include "TempFolder.h"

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

TEST(ProcessRunner, WaitsForAChildThatOutlivesTheInstaller) {
  TempFolder folder("job");
  const std::string marker = CombinePath(folder.Path(), "child done.txt");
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

TEST(ProcessRunner, ABoundedWaitEndsWhileTheTreeStillRuns) {
  TempFolder folder("job");
  const std::string marker = CombinePath(folder.Path(), "late.txt");
  ProcessRunOptions options;
  options.TimeoutMs = 300;
  const ProcessOutcome outcome =
      RunProcessTreeAndWait({QUILLAN_JOB_PROBE, "parent", "3000", marker}, options);
  ASSERT_TRUE(outcome.Started);
  EXPECT_TRUE(outcome.TimedOut);
  EXPECT_FALSE(PathExists(marker));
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
