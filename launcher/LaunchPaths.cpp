#include "LaunchPaths.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageFiles.h"
#include "PathJoin.h"
#include "WideText.h"

namespace {

constexpr char kWarningTitle[] = "警告";

}  // namespace

std::string GetLauncherFolder() {
  // The module path in UTF-8, whatever its characters and length: a package
  // folder the code page cannot spell finds itself all the same.
  const std::string modulePath = GetModulePath();
  if (modulePath.empty()) return std::string();
  const std::size_t lastBackslash = mbcs::FindLastBackslash(modulePath);
  const std::string folder =
      lastBackslash == std::string::npos ? std::string() : modulePath.substr(0, lastBackslash);
  return CombinePath(folder, "");
}

std::string ProgramPathIn(const std::string& launcherFolder, const std::string& settingsFile) {
  return CombinePath(launcherFolder, ReadProgramPath(settingsFile));
}

// The text is formatted dynamically, so a long path is shown whole.
void ShowPathWarning(const char* format, const std::string& path) {
  const int length = std::snprintf(nullptr, 0, format, path.c_str());
  if (length < 0) return;
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), format, path.c_str());
  MessageBoxW(nullptr, Wide(text.data()).c_str(), Wide(kWarningTitle).c_str(), MB_OK | MB_ICONWARNING);
}
