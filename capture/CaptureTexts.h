// The words both front ends (QuillanBuilder's dialog and QuillanCli) give
// the results of a capture to a package: the same paths refused and the
// same lists left out read the same in either. UTF-8, like all the
// programs' text.
#pragma once

#include <string>
#include <vector>

#include "PackageCapture.h"
#include "PackageOutput.h"

// The dialog's warning for a failed path check, which QuillanCli prints
// too: "游戏安装路径不存在，请检查！" for a missing path, "游戏安装路径非法，请检查！"
// for every other failure; empty for Accepted.
const char* PackagePathMessage(PackagePathCheck check);

// A list as both front ends show one: its heading ("<what> N 个："), at
// most ten entries indented by two spaces, and "  ……另有 N 个" for the
// rest; nothing for an empty list.
std::vector<std::string> CountedListLines(const std::string& what, const std::vector<std::string>& items);

// How much the second scan took over from the first, unlisted:
// "第二次扫描跳过了未变的注册表键 N 个、文件夹 M 个" (both 0 with a full rescan).
std::string SecondScanText(const CaptureResult& result);

// What a capture left out (LeftOutLists), one block of lines per list: its
// heading ("无法读取的值 2 个："), at most ten entries indented by two
// spaces, and "  ……另有 N 个" for the rest, so a message box stays
// readable. QuillanCli prints the lines, the dialog shows the blocks.
std::vector<std::vector<std::string>> LeftOutTexts(const CaptureResult& result);

// The environment variables a capture replaces whole at launch (not only
// extends), as a list ("整体替换的环境变量 N 个：" and the names); nothing
// when there are none.
std::vector<std::string> ReplacedVariablesText(const CaptureResult& result);
