// The command line of QuillanCli:
//   QuillanCli capture --install-dir DIR --program PATH [--exclude FILE]... [--no-default-exclusions]
//                      [--wait-enter] [--] INSTALLER [ARGS...]
//   QuillanCli show PACKAGE
//   QuillanCli exclusions
//   QuillanCli prune PACKAGE --exclude FILE [--exclude FILE]...
//   QuillanCli --help
// --utf8 may stand before the command or among its options. The words
// are UTF-8 (wmain's arguments, converted). Portable: no windows.h.
#pragma once

#include <string>
#include <vector>

enum class CliCommand { Help, Capture, Show, Exclusions, Prune };

struct CliArguments {
  CliCommand Command = CliCommand::Help;
  // capture
  std::string InstallDir;
  std::string Program;
  bool WaitEnter = false;
  std::vector<std::string> Installer;  // the program, then its arguments unchanged
  // capture and prune: rules files, in the order given
  std::vector<std::string> ExcludeFiles;
  bool NoDefaultExclusions = false;  // capture
  bool FullRescan = false;           // capture
  // show and prune
  std::string Package;
  // Output that is not a console in UTF-8 rather than the code page. Set
  // as soon as it is read, so that a usage error is written that way too.
  bool Utf8 = false;
};

// Fills arguments from the words after the program name. On bad usage
// returns false with a one-line message in error.
bool ParseArguments(const std::vector<std::string>& words, CliArguments& arguments,
                    std::string& error);

// The text of QuillanCli --help.
const char* UsageText();
