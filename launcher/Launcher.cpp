#include "Launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "ContentWatchedDir.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "PathJoin.h"
#include "RegistryRestore.h"

namespace {

constexpr char kSettingsFileName[] = "Navolet.ini";
constexpr char kWarningTitle[] = "警告";

// Shows a warning that names a path. The text is formatted dynamically, so
// a long path is shown whole.
void ShowPathWarning(const char* format, const std::string& path) {
  const int length = std::snprintf(nullptr, 0, format, path.c_str());
  if (length < 0) return;
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), format, path.c_str());
  MessageBoxA(nullptr, text.data(), kWarningTitle, MB_OK | MB_ICONWARNING);
}

}  // namespace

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
  GetPrivateProfileStringA("ExePro", "path", "", value.data(), MAX_PATH,
                           settingsFilePath.c_str());
  return std::string(value.data());
}

int RunLauncher() {
  const std::string launcherFolder = GetLauncherFolder();
  // Without its own folder the launcher cannot find its package, its
  // settings or its program; there is nothing it could safely do.
  if (launcherFolder.empty()) return 0;
  RestoreRegistry(launcherFolder);
  RestoreSystemFiles(launcherFolder);

  const std::string settingsFile = CombinePath(launcherFolder, kSettingsFileName);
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
  return 0;
}
