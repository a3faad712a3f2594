// QuillanCli: unattended capture and package inspection from the command
// line. Usage in CliArguments.h and QuillanCli --help.
#include <string>
#include <vector>

#include "CaptureCommand.h"
#include "CliArguments.h"
#include "ConsoleText.h"
#include "DailyLog.h"
#include "PruneCommand.h"
#include "ShowCommand.h"
#include "WideText.h"

// wmain (linked with -municode): the arguments as the system holds them,
// so paths outside the code page arrive whole.
int wmain(int argc, wchar_t** argv) {
  // As in the dialog builder: no log lines, which would also be copied to
  // standard output, in the middle of show's registry file.
  DailyLog::Instance().LevelMask = 0;

  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(Utf8(argv[i]));
  CliArguments arguments;
  std::string error;
  const bool parsed = ParseArguments(words, arguments, error);
  if (arguments.Utf8) UseUtf8Output();
  if (!parsed) {
    PrintError(error + "（用法见 QuillanCli --help）");
    return 2;
  }
  switch (arguments.Command) {
    case CliCommand::Help:
      StandardOutput().Write(UsageText());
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
