#include "CaptureTexts.h"

#include <cstddef>
#include <utility>

namespace {

// Entries shown of each list; the rest are counted.
constexpr std::size_t kLeftOutShownAtMost = 10;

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

std::vector<std::vector<std::string>> LeftOutTexts(const CaptureResult& result) {
  std::vector<std::vector<std::string>> blocks;
  for (const LeftOutList& list : LeftOutLists(result)) {
    const std::vector<std::string>& items = *list.Items;
    std::vector<std::string> lines{std::string(LeftOutName(list.Kind)) + " " +
                                   std::to_string(items.size()) + " 个："};
    for (std::size_t i = 0; i < items.size() && i < kLeftOutShownAtMost; ++i) lines.push_back("  " + items[i]);
    if (items.size() > kLeftOutShownAtMost) {
      lines.push_back("  ……另有 " + std::to_string(items.size() - kLeftOutShownAtMost) + " 个");
    }
    blocks.push_back(std::move(lines));
  }
  return blocks;
}
