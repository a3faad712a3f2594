#include "ShowCommand.h"

#include <windows.h>

#include <cstdio>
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

void PrintFileList(const std::vector<std::string>& files) {
  for (const std::string& file : files) std::printf(";   %s\n", file.c_str());
  if (files.empty()) std::printf(";   （无）\n");
}

void PrintPackageFiles(const std::string& installDir) {
  std::printf("\n; 捕获的系统文件（KelpRegSystem32\\System32）：\n");
  PrintFileList(ListCapturedFiles(installDir, package::kSystemFilesFolder));
  // Only packages made on 64-bit Windows have the second folder.
  if (PackageMadeOn64BitWindows(installDir)) {
    std::printf("\n; 捕获的 32 位系统文件（KelpRegSystem32\\SysWOW64）：\n");
    PrintFileList(ListCapturedFiles(installDir, package::kWow64SystemFilesFolder));
  }
  // A known folder's list only where the capture found files for it.
  for (const char* token : KnownFolderTokens()) {
    const std::string folder = package::KnownFolderFilesFolder(token);
    if (!IsDirectory(CombinePath(installDir, folder))) continue;
    std::printf("\n; 捕获的 %s 文件（%s）：\n", token, folder.c_str());
    PrintFileList(ListCapturedFiles(installDir, folder));
  }
  std::string program;
  if (ReadProgramSetting(installDir, program)) {
    std::printf("; 启动程序（Navolet.ini [ExePro] path）：%s\n", program.c_str());
  } else {
    std::printf("; 启动程序：没有 Navolet.ini\n");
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
  // REGEDIT4 in the code page, as before; the version 5 text for records
  // outside it is the console layer's to write.
  const std::vector<unsigned char> text = RegFileBytes(
      FormatRegFile(content.Records(), RegFileFormat::Regedit4, SystemCodePage()),
      RegFileFormat::Regedit4, SystemCodePage());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (loaded.Status == ContentLoadStatus::Damaged) {
    PrintError("注册表内容文件已损坏：" + contentFile + "（以上为损坏处之前完整的 " +
               std::to_string(content.Records().size()) + " 条记录）");
    return 1;
  }
  if (!installDir.empty()) PrintPackageFiles(installDir);
  return 0;
}
