#include "PackageFiles.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"

std::string FullPath(const std::string& path) {
  std::string trimmed = path;
  mbcs::TrimWhiteSpace(trimmed);
  if (trimmed.empty()) return std::string();
  const DWORD needed = GetFullPathNameA(trimmed.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::string();
  std::vector<char> buffer(needed + 1, '\0');
  const DWORD length = GetFullPathNameA(trimmed.c_str(), needed + 1, buffer.data(), nullptr);
  if (length == 0 || length > needed) return std::string();
  return std::string(buffer.data(), length);
}

std::string FullInstallDir(const std::string& path) {
  std::string full = FullPath(path);
  mbcs::TrimTrailingBackslashes(full);
  if (full.size() == 2 && full[1] == ':') full += '\\';
  return full;
}

std::vector<std::string> ListCapturedFiles(const std::string& installDir,
                                           const std::string& packageSubfolder) {
  const std::string folder = CombinePath(installDir, packageSubfolder);
  std::vector<std::string> files;
  ForEachFileBelow(folder, [&](const std::string& path) { files.push_back(path.substr(folder.size() + 1)); });
  std::sort(files.begin(), files.end());
  return files;
}

void MarkMadeOn64BitWindows(const std::string& installDir) {
  CreateDirectoryChain(CombinePath(installDir, package::kWow64SystemFilesFolder) + "\\");
}

bool ReadProgramSetting(const std::string& installDir, std::string& value) {
  const std::string settings = CombinePath(installDir, package::kSettingsFileName);
  if (!PathExists(settings) || IsDirectory(settings)) return false;
  std::vector<char> buffer(MAX_PATH + 1, '\0');
  GetPrivateProfileStringA(package::kSettingsSection, package::kProgramKey, "", buffer.data(), MAX_PATH,
                           settings.c_str());
  value = buffer.data();
  return true;
}
