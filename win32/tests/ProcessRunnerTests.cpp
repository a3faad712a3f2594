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
