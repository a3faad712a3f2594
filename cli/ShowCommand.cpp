#include "ShowCommand.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ConsoleText.h"
#include "ContentFileStore.h"
#include "ContentRegFile.h"
#include "FileSystem.h"
#include "KnownFolderTokens.h"
#include "MbcsText.h"
#include "PackageFiles.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "RegFileText.h"
#include "RelocatedFiles.h"
#include "WideText.h"

namespace {

// The install directory of a content file at its usual place in a package;
// empty for a content file anywhere else.
std::string InstallDirOfContentFile(const std::string& contentFile) {
  const std::string tail = std::string("\\") + package::kContentFile;
  if (contentFile.size() <= tail.size()) return std::string();
  const std::size_t cut = contentFile.size() - tail.size();
  if (mbcs::WholeCharPrefixLength(contentFile, cut) != cut ||
      mbcs::CompareNoCase(contentFile.substr(cut), tail) != 0) {
    return std::string();
  }
  return FullInstallDir(contentFile.substr(0, cut));
}

// The registry part of show's text, in UTF-8: a REGEDIT4 file when the
// text fits the code page (as earlier builds printed), a version 5 file
// otherwise.
std::string RegistryFileText(const std::vector<std::unique_ptr<ContentReg>>& records,
                             bool regedit4) {
  return FormatRegFile(records, regedit4 ? RegFileFormat::Regedit4 : RegFileFormat::Version5,
                       SystemCodePage());
}

void AppendFileList(std::string& text, const std::vector<std::string>& files) {
  for (const std::string& file : files) text += ";   " + file + "\n";
  if (files.empty()) text += ";   （无）\n";
}

// What one listed file is now: its encoding and the spellings of its
// entry's folder it names, as read at show time.
std::string RelocatedFileState(const std::string& installDir, const RelocatedFile& entry) {
  const TextFileRead read = ReadTextFile(CombinePath(installDir, entry.Path));
  switch (read.Status) {
    case TextFileStatus::Missing:
      return "不存在";
    case TextFileStatus::Failed:
      return "无法读取（错误 " + std::to_string(read.Error) + "）";
    case TextFileStatus::NotText:
      return "不是文本文件";
    case TextFileStatus::Text:
      break;
  }
  std::string state = EncodingName(read.Text.Encoding);
  const std::vector<const char*> named =
      SpellingsNamed(read.Text.Utf8, SpellingsOf(entry.Folder, entry.ShortFolder));
  if (named.empty()) return state + "，未写有该文件夹";
  state += "，写法：";
  for (std::size_t index = 0; index < named.size(); ++index) {
    state += (index == 0 ? "" : "、") + std::string(SpellingName(named[index]));
  }
  return state;
}

// The files whose paths a launch rewrites, from the package's list; nothing
// for a package without one.
std::string RelocatedFilesText(const std::string& installDir) {
  const PackageRelocationList list = ReadRelocationList(installDir);
  if (list.Status == FileReadStatus::Missing) return std::string();
  std::string text = "\n; 启动时改写路径的文件（" + std::string(package::kRelocatedFilesList) + "）：\n";
  if (list.Status == FileReadStatus::Failed) {
    return text + ";   无法读取（错误 " + std::to_string(list.Error) + "）\n";
  }
  for (const RelocatedFile& entry : list.List.Files) {
    text += ";   " + entry.Path + "（" + RelocatedFileState(installDir, entry) + "；上次的文件夹 " + entry.Folder +
            "）\n";
  }
  if (list.List.Files.empty()) text += ";   （无）\n";
  for (const RelocationListProblem& problem : list.List.Problems) {
    text += ";   第 " + std::to_string(problem.Line) + " 行未使用（" + problem.Reason + "）：" + problem.Text + "\n";
  }
  return text;
}

// The comment lines after the registry file: the captured files, the
// program Navolet starts and the files whose paths it rewrites.
std::string PackageFilesText(const std::string& installDir) {
  std::string text = "\n; 捕获的系统文件（KelpRegSystem32\\System32）：\n";
  AppendFileList(text, ListCapturedFiles(installDir, package::kSystemFilesFolder));
  // Only packages made on 64-bit Windows have the second folder.
  if (PackageMadeOn64BitWindows(installDir)) {
    text += "\n; 捕获的 32 位系统文件（KelpRegSystem32\\SysWOW64）：\n";
    AppendFileList(text, ListCapturedFiles(installDir, package::kWow64SystemFilesFolder));
  }
  // A known folder's list only where the capture found files for it.
  for (const char* token : KnownFolderTokens()) {
    const std::string folder = package::KnownFolderFilesFolder(token);
    if (!IsDirectory(CombinePath(installDir, folder))) continue;
    text += "\n; 捕获的 " + std::string(token) + " 文件（" + folder + "）：\n";
    AppendFileList(text, ListCapturedFiles(installDir, folder));
  }
  std::string program;
  if (ReadProgramSetting(installDir, program)) {
    text += "; 启动程序（Navolet.ini [ExePro] path）：" + program + "\n";
  } else {
    text += "; 启动程序：没有 Navolet.ini\n";
  }
  return text + RelocatedFilesText(installDir);
}

// Writes show's text on standard output. A REGEDIT4 text goes out as the
// stream writes (the code page, which holds all of it, or UTF-8 with
// --utf8). A version 5 text needs Unicode: a file gets UTF-16 with its
// byte-order mark, which the registry editor imports; a pipe gets UTF-8,
// with a note, since its reader may expect the code page.
void WriteShowText(const std::string& text, bool regedit4) {
  OutputText& out = StandardOutput();
  if (regedit4 || out.Place() == OutputPlace::Console || out.Form() == TextForm::Utf8) {
    out.Write(text);
  } else if (out.Place() == OutputPlace::DiskFile) {
    out.Write(text, TextForm::Utf16);
  } else {
    PrintNote("软件包中有系统代码页（" + std::to_string(SystemCodePage().Number()) +
              "）无法表示的字符：以下为 UTF-8 编码的 Windows Registry Editor Version 5.00 文本");
    out.Write(text, TextForm::Utf8);
  }
}

}  // namespace

int RunShow(const std::string& package) {
  const std::string path = FullPath(package);
  std::string installDir, contentFile;
  if (!path.empty() && IsDirectory(path)) {
    installDir = FullInstallDir(path);
    contentFile = ContentFilePath(installDir);
  } else if (!path.empty() && PathExists(path)) {
    contentFile = path;
    installDir = InstallDirOfContentFile(path);
  } else {
    PrintError("找不到软件包：" + package);
    return 2;
  }

  if (!PathExists(contentFile) || IsDirectory(contentFile)) {
    PrintError("不是软件包（没有注册表内容文件 " + contentFile + "）");
    return 2;
  }
  // No restore folder: the data stays as stored, placeholders and all.
  ContentRegFile content;
  const ContentLoadResult loaded = LoadContentFile(contentFile, content);
  if (loaded.Status == ContentLoadStatus::Unreadable || loaded.Status == ContentLoadStatus::Missing) {
    PrintError("无法读取注册表内容文件 " + contentFile + "（错误 " + std::to_string(loaded.Error) +
               "）");
    return 1;
  }
  const bool damaged = loaded.Status == ContentLoadStatus::Damaged;
  // Nothing after the damage: the package's files are listed only for a
  // whole content file.
  const std::string filesText =
      damaged || installDir.empty() ? std::string() : PackageFilesText(installDir);
  std::string bytes;
  const bool regedit4 = RegFileFitsCodePage(content.Records(), SystemCodePage()) &&
                        SystemCodePage().FromUtf8(filesText, bytes);
  WriteShowText(RegistryFileText(content.Records(), regedit4) + filesText, regedit4);
  if (damaged) {
    PrintError("注册表内容文件已损坏：" + contentFile + "（以上为损坏处之前完整的 " +
               std::to_string(content.Records().size()) + " 条记录）");
    return 1;
  }
  return 0;
}
