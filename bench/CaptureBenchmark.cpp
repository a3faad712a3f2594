// Measures the capture engine against the cost of merely walking the same
// trees, and the launcher's restore, and prints one "name value" line per
// figure.
//
// Under Wine every registry call is a round trip to the wineserver and the
// noise between runs is about 15%, so every ratio comes from interleaved
// rounds (floor, engine, floor, engine, ...) and is the median of the
// per-round ratios.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CaptureBenchmarkOptions.h"
#include "FileSystem.h"
#include "FolderBenchmark.h"
#include "RegistryBenchmark.h"
#include "RelocationBenchmark.h"
#include "RestoreBenchmark.h"
#include "WideText.h"

namespace {

void PrintUsage() {
  std::printf(
      "CaptureBenchmark [--reg-entries N] [--wide-values N] [--few-new N] [--many-new N]\n"
      "                 [--wide-new N] [--files N] [--folders N] [--rounds N]\n"
      "                 [--restore-records N] [--settle-seconds N] [--mixed-entries N]\n"
      "                 [--relocation-files N] [--relocation-mb N]\n");
}

bool ParseOptions(int argc, char** argv, CaptureBenchmarkOptions& options) {
  struct Flag {
    const char* name;
    unsigned* value;
  };
  const Flag flags[] = {
      {"--reg-entries", &options.regEntries}, {"--wide-values", &options.wideValues},
      {"--few-new", &options.fewNew},         {"--many-new", &options.manyNew},
      {"--wide-new", &options.wideNew},       {"--files", &options.files},
      {"--folders", &options.folders},        {"--rounds", &options.rounds},
      {"--restore-records", &options.restoreRecords}, {"--settle-seconds", &options.settleSeconds},
      {"--mixed-entries", &options.mixedEntries},
      {"--relocation-files", &options.relocationFiles}, {"--relocation-mb", &options.relocationMegabytes},
  };
  for (int index = 1; index < argc; ++index) {
    bool known = false;
    for (const Flag& flag : flags) {
      if (std::strcmp(argv[index], flag.name) == 0 && index + 1 < argc) {
        *flag.value = static_cast<unsigned>(std::strtoul(argv[++index], nullptr, 10));
        known = true;
      }
    }
    if (!known) return false;
  }
  return options.rounds > 0 && options.folders > 0 && options.regEntries >= 10 &&
         (options.mixedEntries == 0 || options.mixedEntries >= 100);
}

}  // namespace

int main(int argc, char** argv) {
  CaptureBenchmarkOptions options;
  if (!ParseOptions(argc, argv, options)) {
    PrintUsage();
    return 2;
  }
  const std::string registryRoot = "Software\\QuillanBench-" + std::to_string(GetCurrentProcessId());
  const std::string folderRoot =
      Utf8(FilledText([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); })) +
      "QuillanBench-" + std::to_string(GetCurrentProcessId());

  // Folders first: their walks open files through the wineserver, which
  // the registry's saves would hold up once the registry has changed.
  if (options.files > 0) {
    MeasureFolders(options, folderRoot);
    DeleteFolderTree(folderRoot);
    MeasureKnownFolders(options, folderRoot);
    DeleteFolderTree(folderRoot);
  }
  if (options.relocationFiles > 0) {
    MeasureFileRelocationScan(options, folderRoot);
    DeleteFolderTree(folderRoot);
  }
  if (options.regEntries > 0) MeasureRegistry(options, registryRoot);
  RegDeleteTreeW(HKEY_CURRENT_USER, Wide(registryRoot).c_str());
  if (options.restoreRecords > 0) PrintRestoreFigures(options.restoreRecords);
  return 0;
}
