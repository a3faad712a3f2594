/*
 * Turns a capture's results and path checks into the lines both front ends show. LeftOutTexts
 * walks LeftOutLists, names each kind with LeftOutName and shapes every list through
 * CountedListLines, which ReplacedVariablesText also uses, so each list shows at most
 * kListedAtMost entries.
 */
#include "CaptureTexts.h"

#include <cstddef>

namespace {

// Entries shown of each list; the rest are counted.
constexpr std::size_t kListedAtMost = 10;

// UnreadableFolders breaks to the final return, which also answers any value outside the enum, so
// a name always comes back.
const char* LeftOutName(LeftOutKind kind) {
  switch (kind) {
    case LeftOutKind::RefusedValues:
      return "无法读取的值";
    case LeftOutKind::UncopiedFiles:
      return "无法复制的文件";
    case LeftOutKind::UnreadableKeys:
      return "无法读取的注册表键";
    case LeftOutKind::UnreadableFolders:
      break;
  }
  return "无法读取的文件夹";
}

}  // namespace

// Both missing-path cases share one text; the other three failures break to the shared return
// below, which also covers values outside the enum.
const char* PackagePathMessage(PackagePathCheck check) {
  switch (check) {
    case PackagePathCheck::Accepted:
      return "";
    case PackagePathCheck::InstallDirMissing:
    case PackagePathCheck::ProgramMissing:
      return "游戏安装路径不存在，请检查！";
    case PackagePathCheck::InstallDirNotFolder:
    case PackagePathCheck::ProgramIsFolder:
    case PackagePathCheck::ProgramOutsideInstallDir:
      break;
  }
  return "游戏安装路径非法，请检查！";
}

std::vector<std::string> CountedListLines(const std::string& what, const std::vector<std::string>& items) {
  std::vector<std::string> lines;
  if (items.empty()) return lines;
  lines.push_back(what + " " + std::to_string(items.size()) + " 个：");
  for (std::size_t i = 0; i < items.size() && i < kListedAtMost; ++i) lines.push_back("  " + items[i]);
  // Example: 13 items give the heading, ten entries and a line counting the other 3; exactly ten
  // items get no count line.
  if (items.size() > kListedAtMost) {
    lines.push_back("  ……另有 " + std::to_string(items.size() - kListedAtMost) + " 个");
  }
  return lines;
}

std::string SecondScanText(const CaptureResult& result) {
  return "第二次扫描跳过了未变的注册表键 " + std::to_string(result.SkippedKeys) + " 个、文件夹 " +
         std::to_string(result.SkippedFolders) + " 个";
}

std::vector<std::vector<std::string>> LeftOutTexts(const CaptureResult& result) {
  std::vector<std::vector<std::string>> blocks;
  for (const LeftOutList& list : LeftOutLists(result)) {
    blocks.push_back(CountedListLines(LeftOutName(list.Kind), *list.Items));
  }
  return blocks;
}

std::vector<std::string> ReplacedVariablesText(const CaptureResult& result) {
  return CountedListLines("整体替换的环境变量", result.ReplacedVariables);
}
