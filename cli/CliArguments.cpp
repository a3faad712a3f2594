/*
 * Turns the command-line words into a CliArguments, or returns false with error set.
 * ParseArguments resets the result, takes leading --utf8 words, and lets the first remaining word
 * pick the command; each command's parser then reads a word list whose element 0 is the command
 * itself. A help word makes the command Help and returns true at once, though in capture only
 * --help among the options counts: there -h and /? start the installer.
 */
#include "CliArguments.h"

namespace {

bool IsHelpWord(const std::string& word) {
  return word == "--help" || word == "-h" || word == "/?";
}

constexpr char kUtf8Option[] = "--utf8";

bool ParseCapture(const std::vector<std::string>& words, CliArguments& arguments,
                  std::string& error) {
  // Index 0 is the word capture.
  std::size_t index = 1;
  bool installDirGiven = false, programGiven = false;
  // Options come first; the installer and everything after it are the
  // installer's own, even when they look like options.
  for (; index < words.size(); ++index) {
    const std::string& word = words[index];
    // The "--" itself is skipped, so the next word is the installer even when it starts with two
    // dashes.
    if (word == "--") {
      ++index;
      break;
    }
    // The first word that does not start with "--" ends the options. Example: capture
    // --install-dir D --program P setup.exe /S gives the installer words setup.exe and /S.
    if (word.size() < 2 || word.compare(0, 2, "--") != 0) break;
    if (word == "--wait-enter") {
      arguments.WaitEnter = true;
    } else if (word == kUtf8Option) {
      arguments.Utf8 = true;
    } else if (word == "--no-default-exclusions") {
      arguments.NoDefaultExclusions = true;
    } else if (word == "--full-rescan") {
      arguments.FullRescan = true;
    } else if (word == "--exclude") {
      // --exclude refuses a missing or empty file name, while --install-dir and --program accept
      // an empty value here and are refused by the checks after the loop.
      if (index + 1 >= words.size() || words[index + 1].empty()) {
        error = "选项 --exclude 缺少参数";
        return false;
      }
      arguments.ExcludeFiles.push_back(words[++index]);
    } else if (word == "--install-dir" || word == "--program") {
      bool& given = word == "--install-dir" ? installDirGiven : programGiven;
      std::string& target = word == "--install-dir" ? arguments.InstallDir : arguments.Program;
      // given catches a second use of the same option before its value is read.
      if (given) {
        error = "选项 " + word + " 只能给一次";
        return false;
      }
      if (index + 1 >= words.size()) {
        error = "选项 " + word + " 缺少参数";
        return false;
      }
      given = true;
      target = words[++index];
    } else if (word == "--help") {
      arguments.Command = CliCommand::Help;
      return true;
    } else {
      error = "未知选项：" + word;
      return false;
    }
  }
  // All remaining words, possibly none.
  arguments.Installer.assign(words.begin() + static_cast<std::ptrdiff_t>(index), words.end());

  // Only the first failing check is reported, in this order.
  if (!installDirGiven || arguments.InstallDir.empty()) {
    error = "缺少安装目录（--install-dir DIR）";
  } else if (!programGiven || arguments.Program.empty()) {
    error = "缺少执行程序路径（--program PATH）";
  } else if (arguments.WaitEnter && !arguments.Installer.empty()) {
    error = "--wait-enter 与安装程序不能同时给出";
  } else if (!arguments.WaitEnter && arguments.Installer.empty()) {
    error = "缺少安装程序（或用 --wait-enter 手动安装）";
  } else if (!arguments.Installer.empty() && arguments.Installer[0].empty()) {
    error = "安装程序的名字为空";
  }
  return error.empty();
}

// prune PACKAGE --exclude FILE...: the options may come before or after
// the package.
bool ParsePrune(const std::vector<std::string>& words, CliArguments& arguments, std::string& error) {
  // A help word wins only if no earlier word was an error.
  for (std::size_t index = 1; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (IsHelpWord(word)) {
      arguments.Command = CliCommand::Help;
      return true;
    }
    if (word == "--exclude") {
      if (index + 1 >= words.size() || words[index + 1].empty()) {
        error = "选项 --exclude 缺少参数";
        return false;
      }
      arguments.ExcludeFiles.push_back(words[++index]);
    } else if (word == kUtf8Option) {
      arguments.Utf8 = true;
    } else if (word.compare(0, 2, "--") == 0) {
      error = "未知选项：" + word;
      return false;
    } else if (!arguments.Package.empty() || word.empty()) {
      error = "prune 需要一个软件包（安装目录）";
      return false;
    } else {
      arguments.Package = word;
    }
  }
  // The package and at least one --exclude are both required.
  if (arguments.Package.empty()) {
    error = "prune 需要一个软件包（安装目录）";
  } else if (arguments.ExcludeFiles.empty()) {
    error = "prune 需要至少一个排除规则文件（--exclude FILE）";
  }
  return error.empty();
}

// show PACKAGE: one package, --utf8 before or after it.
bool ParseShow(const std::vector<std::string>& words, CliArguments& arguments, std::string& error) {
  // Same shape as ParsePrune, without --exclude.
  for (std::size_t index = 1; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (IsHelpWord(word)) {
      arguments.Command = CliCommand::Help;
      return true;
    }
    if (word == kUtf8Option) {
      arguments.Utf8 = true;
    } else if (word.compare(0, 2, "--") == 0) {
      error = "未知选项：" + word;
      return false;
    } else if (!arguments.Package.empty() || word.empty()) {
      error = "show 需要一个参数：安装目录或 KelpReg.fcr 的路径";
      return false;
    } else {
      arguments.Package = word;
    }
  }
  if (arguments.Package.empty()) error = "show 需要一个参数：安装目录或 KelpReg.fcr 的路径";
  return error.empty();
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& words, CliArguments& arguments,
                    std::string& error) {
  // Reset so no field from an earlier parse survives; an empty error then means success.
  arguments = CliArguments();
  error.clear();
  std::size_t first = 0;
  // Example: --utf8 --utf8 show P leaves first at 2, pointing at show.
  while (first < words.size() && words[first] == kUtf8Option) {
    arguments.Utf8 = true;
    ++first;
  }
  // Nothing given, or only --utf8 words.
  if (first == words.size()) {
    error = "缺少命令（capture、show、exclusions、prune 或 --help）";
    return false;
  }
  // Each command reads its own words, the command itself first.
  const std::vector<std::string> commandWords(words.begin() + static_cast<std::ptrdiff_t>(first),
                                              words.end());
  const std::string& command = commandWords[0];
  if (IsHelpWord(command)) {
    arguments.Command = CliCommand::Help;
    return true;
  }
  if (command == "capture") {
    arguments.Command = CliCommand::Capture;
    return ParseCapture(commandWords, arguments, error);
  }
  if (command == "show") {
    arguments.Command = CliCommand::Show;
    return ParseShow(commandWords, arguments, error);
  }
  if (command == "exclusions") {
    arguments.Command = CliCommand::Exclusions;
    // Takes only --utf8 and help words; anything else is an error.
    for (std::size_t index = 1; index < commandWords.size(); ++index) {
      if (IsHelpWord(commandWords[index])) {
        arguments.Command = CliCommand::Help;
        return true;
      }
      if (commandWords[index] != kUtf8Option) {
        error = "exclusions 不带参数";
        return false;
      }
      arguments.Utf8 = true;
    }
    return true;
  }
  if (command == "prune") {
    arguments.Command = CliCommand::Prune;
    return ParsePrune(commandWords, arguments, error);
  }
  // An unknown word starting with "-", such as -x, is reported as an unknown option, anything else
  // as an unknown command.
  error = (command.compare(0, 1, "-") == 0 ? "未知选项：" : "未知命令：") + command;
  return false;
}

// A string literal, so the pointer stays valid for the whole run.
const char* UsageText() {
  return "用法：\n"
         "  QuillanCli capture --install-dir DIR --program PATH [--exclude FILE]... [--no-default-exclusions]\n"
         "                     [--full-rescan] [--wait-enter] [--] INSTALLER [ARGS...]\n"
         "  QuillanCli show PACKAGE\n"
         "  QuillanCli exclusions\n"
         "  QuillanCli prune PACKAGE --exclude FILE [--exclude FILE]...\n"
         "  QuillanCli --help\n"
         "（各命令均可加 --utf8：输出不是控制台时写 UTF-8，而不是系统代码页）\n"
         "\n"
         "capture     扫描注册表（HKEY_CURRENT_USER\\Software、HKEY_LOCAL_MACHINE\\Software）、系统文件夹和\n"
         "            已知文件夹（AppData、LocalAppData、ProgramData、Program Files 及其 Common Files），\n"
         "            运行安装程序 INSTALLER（.exe、.bat 或 .cmd，参数原样传递）并等待它和它启动的\n"
         "            所有进程结束，再次扫描并比较，然后在安装目录 DIR 中写出绿色软件包：\n"
         "            KelpRegSystem32\\（注册表内容文件、系统文件和各已知文件夹的文件）、Navolet.ini 和\n"
         "            Navolet.exe。排除规则涉及的键、值和文件不进入软件包（默认使用内置列表，见 exclusions）。\n"
         "            --program   软件的执行程序，必须位于安装目录之内\n"
         "            --exclude FILE  另加规则文件 FILE 中的排除规则（可多次给出）\n"
         "            --no-default-exclusions  不使用内置排除列表\n"
         "            --full-rescan  第二次扫描重新列出所有注册表键和文件夹（默认跳过最后写入时间未变的）\n"
         "            --wait-enter 不运行安装程序，等待按回车键（手动安装）\n"
         "show        以注册表文件格式列出软件包的注册表内容（可用 regedit /s 导入），\n"
         "            再列出捕获的系统文件、各已知文件夹的文件和 Navolet.ini 的启动程序。PACKAGE 为安装目录\n"
         "            或 KelpReg.fcr 的路径。全部内容都能用系统代码页表示时为 REGEDIT4 格式；否则为\n"
         "            Windows Registry Editor Version 5.00 格式：重定向到文件时写 UTF-16（带 BOM），\n"
         "            写入管道时为 UTF-8。\n"
         "exclusions  列出内置排除列表（规则文件的写法见其开头），可另存为自己的规则文件。\n"
         "            规则文件可以是 UTF-8（带或不带 BOM）、带 BOM 的 UTF-16 或系统代码页的文本。\n"
         "prune       按规则文件从已有软件包 PACKAGE（安装目录）中删去排除的注册表记录和文件；\n"
         "            中途失败时软件包保持原样。\n"
         "\n"
         "退出码：0 成功；1 捕获、写出或修剪软件包失败（或内容文件已损坏）；2 用法或输入有误\n"
         "（包括无法读取或有错误的规则文件，此时不做任何捕获）。\n";
}
