#include "Launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "ConsoleOutput.h"
#include "FileRelocationRestore.h"
#include "FileSystem.h"
#include "KnownFolderFileRestore.h"
#include "LaunchPaths.h"
#include "PackageEnvironment.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "RegistryRestore.h"
#include "Session.h"
#include "SystemFileRestore.h"
#include "WideText.h"

namespace {

// Says on standard error what the registry restore could not do; true
// when it did everything.
bool ReportRestore(const std::string& launcherFolder, const RegistryRestoreOutcome& outcome) {
  const std::string contentFile = ContentFilePath(launcherFolder);
  switch (outcome.Load.Status) {
    case ContentLoadStatus::Unreadable:
      StandardError().Write("错误: 无法读取注册表内容文件 " + contentFile + "（错误 " +
                            std::to_string(outcome.Load.Error) + "）\n");
      break;
    case ContentLoadStatus::Damaged:
      StandardError().Write("错误: 注册表内容文件已损坏：" + contentFile + "\n");
      break;
    default:
      if (!outcome.RecordsRestored) StandardError().Write("错误: 部分注册表项未能写入\n");
      break;
  }
  if (outcome.FilesFailed > 0) {
    StandardError().Write("错误: " + std::to_string(outcome.FilesFailed) + " 个注册表文件未能导入\n");
  }
  return outcome.RecordsRestored && outcome.FilesFailed == 0;
}

}  // namespace

int RunLauncher() {
  const std::string launcherFolder = GetLauncherFolder();
  // Without its own folder the launcher cannot find its package, its
  // settings or its program; there is nothing it could safely do.
  if (launcherFolder.empty()) return 0;
  const std::string settingsFile = CombinePath(launcherFolder, package::kSettingsFileName);
  const SessionSettings session = ReadSessionSettings(settingsFile);
  if (session.Present) return RunSession(launcherFolder, settingsFile, session);

  // Before the copies, so the known folders' files go out rewritten.
  for (const std::string& note : RelocatePackageFiles(launcherFolder).Notes) {
    StandardError().Write("警告: " + note + "\n");
  }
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
  const std::string programPath = ProgramPathIn(launcherFolder, settingsFile);
  if (!PathExists(programPath)) {
    ShowPathWarning("找不到启动程序（%s），请检查！", programPath);
    return 0;
  }
  ApplyPackageEnvironment(launcherFolder, settingsFile);
  // The shell's result is ignored on purpose: kept as the launch always was.
  ShellExecuteW(nullptr, L"open", Wide(programPath).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return restored ? 0 : 1;
}
