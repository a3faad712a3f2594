/*
 * Runs prune: loads only the user's rules files, resolves the package's install directory, lets
 * PrunePackage remove what the rules match, and maps each PruneStatus to a message and exit code;
 * exclusions prints the built-in list.
 */
#include "PruneCommand.h"

#include <string>

#include "CaptureTexts.h"
#include "ConsoleText.h"
#include "ExclusionFiles.h"
#include "PackageFiles.h"
#include "PackagePrune.h"

namespace {

void PrintPaths(const char* what, const std::vector<std::string>& paths) {
  for (const std::string& line : CountedListLines(what, paths)) PrintNote(line);
}

}  // namespace

int RunPrune(const CliArguments& arguments) {
  ExclusionRules rules;
  std::string error;
  // false: prune does not apply the built-in list, only the files given with --exclude.
  if (!LoadExclusionRules(arguments.ExcludeFiles, false, rules, error)) {
    PrintError(error);
    return 2;
  }
  const std::string installDir = FullInstallDir(arguments.Package);
  // An empty result means the path could not be turned into an install directory.
  if (installDir.empty()) {
    PrintError("无法识别的路径：" + arguments.Package);
    return 2;
  }

  const PruneResult result = PrunePackage(installDir, rules);
  switch (result.Status) {
    case PruneStatus::NotAPackage:
      PrintError("不是软件包：找不到 " + result.FailedPath);
      return 2;
    case PruneStatus::ContentUnusable:
      PrintError("注册表内容文件 " + result.FailedPath + " 无法读取或已损坏（错误 " +
                 std::to_string(result.Error) + "），软件包未改动");
      return 1;
    case PruneStatus::ReadOnlyFile:
      PrintError("文件 " + result.FailedPath + " 是只读的，无法删除或替换；软件包未改动");
      return 1;
    case PruneStatus::Failed:
      // With nothing left unrestored the package is back as it was; otherwise the files that could
      // not be put back are listed as well.
      if (result.NotRestored.empty()) {
        PrintError("无法处理 " + result.FailedPath + "（错误 " + std::to_string(result.Error) +
                   "），软件包已恢复原样");
      } else {
        PrintError("无法处理 " + result.FailedPath + "（错误 " + std::to_string(result.Error) +
                   "），且有文件未能放回，软件包不完整");
        PrintPaths("未能放回的文件", result.NotRestored);
      }
      return 1;
    case PruneStatus::NothingToRemove:
      PrintNote("排除规则（" + DescribeRuleSources(rules) + "）不涉及软件包中的任何内容，未作改动");
      return 0;
    case PruneStatus::Pruned:
      break;
  }
  PrintExclusionSummary("已从软件包中删去", result.Removed, result.ByRule);
  PrintNote("软件包 " + installDir + " 余下注册表记录 " + std::to_string(result.RecordsKept) + " 条");
  // Staging files that could not be deleted are listed after the summary; the prune still exits 0.
  PrintPaths("未能删除的暂存文件", result.Leftovers);
  return 0;
}

int RunExclusions() {
  StandardOutput().Write(DefaultExclusionsText());
  return 0;
}
