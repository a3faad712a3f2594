// QuillanKnownApp: the application of the known-folder test installer
// (KnownFoldersSetup.cpp). It finds the known folders of the machine it
// runs on through the shell, checks that each file its installer put there
// is there with its content, counts this start in its settings file
// (runs=N becomes runs=N+1) and appends a line to a history file of its
// own beside it. It writes what it found to QuillanKnown-report.txt beside
// itself:
//   OK      <token> <full path>          for each file found as installed
//   MISSING / WRONG <token> <full path>  otherwise
//   runs found: N                        the count before this start
//   RESULT: everything found             or RESULT: <n> item(s) missing or wrong
// and exits 1 when anything is missing or wrong.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FileSystem.h"
#include "KnownFoldersLayout.h"
#include "MbcsText.h"

namespace {

// The count in "runs=N"; -1 when the text holds none.
long RunsIn(const std::string& text) {
  const std::size_t at = text.find("runs=");
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  const long runs = std::strtol(text.c_str() + at + 5, &end, 10);
  return end == text.c_str() + at + 5 ? -1 : runs;
}

}  // namespace

int main() {
  std::string folder = GetModulePath();
  folder.resize(mbcs::FindLastBackslash(folder));
  std::string report = "QuillanKnownApp running from " + folder + "\r\n";
  int missing = 0;

  for (const known::KnownFile& file : known::Files()) {
    const std::string where = known::FolderOf(file.token);
    if (where.empty()) {
      report += std::string("--      ") + file.token + ": no such folder here\r\n";
      continue;
    }
    const std::string path = known::Join(where, file.path);
    std::string text;
    const bool settings = std::string(file.path) == known::kSettingsPath;
    const char* verdict = !known::ReadWhole(path, text)                    ? "MISSING "
                          : settings ? (RunsIn(text) < 0 ? "WRONG   " : "OK      ")
                          : text != file.text                              ? "WRONG   "
                                                                           : "OK      ";
    if (verdict[0] != 'O') ++missing;
    report += verdict + std::string(file.token) + " " + path + "\r\n";
  }

  const std::string appData = known::FolderOf("AppData");
  const std::string settings = known::Join(appData, known::kSettingsPath);
  std::string text;
  const long runs = known::ReadWhole(settings, text) ? RunsIn(text) : -1;
  report += "runs found: " + std::to_string(runs) + "\r\n";
  if (runs >= 0) {
    const std::string next = std::to_string(runs + 1);
    if (!known::WriteWhole(settings, "runs=" + next + "\r\n") ||
        !known::WriteWhole(known::Join(appData, known::kHistoryPath),
                           "run " + next + " from " + folder + "\r\n", L"ab")) {
      report += "FAILED  writing the settings or the history\r\n";
      ++missing;
    }
  }

  report += missing == 0 ? std::string("RESULT: everything found\r\n")
                         : "RESULT: " + std::to_string(missing) + " item(s) missing or wrong\r\n";
  std::fputs(report.c_str(), stdout);
  if (!known::WriteWhole(known::Join(folder, known::kReportName), report)) return 1;
  return missing == 0 ? 0 : 1;
}
