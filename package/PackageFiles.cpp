#include "PackageFiles.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "WideText.h"

namespace {

// targetFolder + the file's path behind packageFolder; empty for a path
// that is not below packageFolder.
std::string TargetOf(const std::string& packageFolder, const std::string& filePath,
                     const std::string& targetFolder) {
  if (filePath.size() <= packageFolder.size()) return std::string();
  return targetFolder + filePath.substr(packageFolder.size());
}

}  // namespace

std::string FullPath(const std::string& path) {
  std::string trimmed = path;
  mbcs::TrimWhiteSpace(trimmed);
  if (trimmed.empty()) return std::string();
  // The path as given (no long form): the system resolves "." and "/" in it.
  const std::wstring given = Wide(trimmed);
  const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::string();
  std::vector<wchar_t> buffer(needed + 1, L'\0');
  const DWORD length = GetFullPathNameW(given.c_str(), needed + 1, buffer.data(), nullptr);
  if (length == 0 || length > needed) return std::string();
  return Utf8(buffer.data(), length);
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

void ForEachPackageFile(const std::string& packageFolder, const std::string& targetFolder,
                        const PackageFileVisit& visit) {
  ForEachFileBelow(packageFolder, [&](const std::string& filePath) {
    const std::string target = TargetOf(packageFolder, filePath, targetFolder);
    if (!target.empty()) visit(filePath, target);
  });
}

std::string ReadProgramPath(const std::string& settingsFile) {
  // The 260-character buffer is kept on purpose: a longer value is cut
  // there, as it always was. The W function reads a settings file in the
  // code page and one in UTF-16 alike.
  std::vector<wchar_t> value(MAX_PATH + 1, L'\0');
  GetPrivateProfileStringW(Wide(package::kSettingsSection).c_str(),
                           Wide(package::kProgramKey).c_str(), L"", value.data(), MAX_PATH,
                           WidePath(settingsFile).c_str());
  return Utf8(value.data(), wcslen(value.data()));
}

void MarkMadeOn64BitWindows(const std::string& installDir) {
  CreateDirectoryChain(CombinePath(installDir, package::kWow64SystemFilesFolder) + "\\");
}

bool PackageMadeOn64BitWindows(const std::string& installDir) {
  return IsDirectory(CombinePath(installDir, package::kWow64SystemFilesFolder));
}

bool ReadProgramSetting(const std::string& installDir, std::string& value) {
  const std::string settings = CombinePath(installDir, package::kSettingsFileName);
  if (!PathExists(settings) || IsDirectory(settings)) return false;
  value = ReadProgramPath(settings);
  return true;
}
