#include "Launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "FileSystem.h"
#include "KnownFolderFileRestore.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "RegistryRestore.h"
#include "Session.h"
#include "SystemFileRestore.h"

namespace {

constexpr char kWarningTitle[] = "警告";

// Says on standard error what the registry restore could not do; true
// when it did everything.
bool ReportRestore(const std::string& launcherFolder, const RegistryRestoreOutcome& outcome) {
  const std::string contentFile = ContentFilePath(launcherFolder);
  switch (outcome.Load.Status) {
    case ContentLoadStatus::Unreadable:
      std::fprintf(stderr, "错误: 无法读取注册表内容文件 %s（错误 %lu）\n", contentFile.c_str(),
                   static_cast<unsigned long>(outcome.Load.Error));
      break;
    case ContentLoadStatus::Damaged:
      std::fprintf(stderr, "错误: 注册表内容文件已损坏：%s\n", contentFile.c_str());
      break;
    default:
      if (!outcome.RecordsRestored) std::fprintf(stderr, "错误: 部分注册表项未能写入\n");
      break;
  }
  if (outcome.FilesFailed > 0) {
    std::fprintf(stderr, "错误: %d 个注册表文件未能导入\n", outcome.FilesFailed);
  }
  return outcome.RecordsRestored && outcome.FilesFailed == 0;
}

}  // namespace

// The text is formatted dynamically, so a long path is shown whole.
void ShowPathWarning(const char* format, const std::string& path) {
  const int length = std::snprintf(nullptr, 0, format, path.c_str());
  if (length < 0) return;
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), format, path.c_str());
  MessageBoxA(nullptr, text.data(), kWarningTitle, MB_OK | MB_ICONWARNING);
}

std::string GetLauncherFolder() {
  const std::string modulePath = GetModulePath();
  if (modulePath.empty()) return std::string();
  const std::size_t lastBackslash = mbcs::FindLastBackslash(modulePath);
  const std::string folder =
      lastBackslash == std::string::npos ? std::string() : modulePath.substr(0, lastBackslash);
  return CombinePath(folder, "");
}

std::string ReadProgramPath(const std::string& settingsFilePath) {
  std::vector<char> value(MAX_PATH + 1, '\0');
  GetPrivateProfileStringA(package::kSettingsSection, package::kProgramKey, "", value.data(), MAX_PATH,
                           settingsFilePath.c_str());
  return std::string(value.data());
}

int RunLauncher() {
  const std::string launcherFolder = GetLauncherFolder();
  // Without its own folder the launcher cannot find its package, its
  // settings or its program; there is nothing it could safely do.
  if (launcherFolder.empty()) return 0;
  const std::string settingsFile = CombinePath(launcherFolder, package::kSettingsFileName);
  const SessionSettings session = ReadSessionSettings(settingsFile);
  if (session.Present) return RunSession(launcherFolder, settingsFile, session);

  const RegistryRestoreOutcome registry = RestoreRegistry(launcherFolder);
  RestoreSystemFiles(launcherFolder);
  RestoreKnownFolderFiles(launcherFolder);
  // The program is still started: what could be restored may be enough.
  // The failure shows on the console and in the exit code.
  const bool restored = ReportRestore(launcherFolder, registry);

  if (!PathExists(settingsFile)) {
    ShowPathWarning("找不到配置文件（%s），请检查！", settingsFile);
    return 0;
  }
  const std::string programPath = CombinePath(launcherFolder, ReadProgramPath(settingsFile));
  if (!PathExists(programPath)) {
    ShowPathWarning("找不到启动程序（%s），请检查！", programPath);
    return 0;
  }
  ShellExecuteA(nullptr, "open", programPath.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return restored ? 0 : 1;
}
