// QuillanCli: unattended capture and package inspection from the command
// line. Usage in CliArguments.h and QuillanCli --help.
#include <cstdio>
#include <string>
#include <vector>

#include "CaptureCommand.h"
#include "CliArguments.h"
#include "ConsoleText.h"
#include "DailyLog.h"
#include "PruneCommand.h"
#include "ShowCommand.h"

int main(int argc, char** argv) {
  // As in the dialog builder: no log lines, which would also be copied to
  // standard output, in the middle of show's registry file.
  DailyLog::Instance().LevelMask = 0;

  const std::vector<std::string> words(argv + 1, argv + argc);
  CliArguments arguments;
  std::string error;
  if (!ParseArguments(words, arguments, error)) {
    PrintError(error + "（用法见 QuillanCli --help）");
    return 2;
  }
  switch (arguments.Command) {
    case CliCommand::Help:
      std::fputs(UsageText(), stdout);
      return 0;
    case CliCommand::Show:
      return RunShow(arguments.Package);
    case CliCommand::Capture:
      return RunCapture(arguments);
    case CliCommand::Exclusions:
      return RunExclusions();
    case CliCommand::Prune:
      return RunPrune(arguments);
  }
  return 2;
}
