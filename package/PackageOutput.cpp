#include "PackageOutput.h"

#include <windows.h>

#include "AtomicFile.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"

namespace {

// The launcher image carried by every program that writes a package.
constexpr WORD kLauncherResourceId = 129;
const char* const kLauncherResourceType = "FILE";

bool EndsWithBackslash(const std::string& path) {
  return !path.empty() && mbcs::FindLastBackslash(path) == path.size() - 1;
}

}  // namespace

PackagePathCheck CheckPackagePaths(const std::string& installDir, const std::string& programPath) {
  if (installDir.empty() || !PathExists(installDir)) return PackagePathCheck::InstallDirMissing;
  if (!IsDirectory(installDir)) return PackagePathCheck::InstallDirNotFolder;
  if (programPath.empty() || !PathExists(programPath)) return PackagePathCheck::ProgramMissing;
  if (IsDirectory(programPath)) return PackagePathCheck::ProgramIsFolder;
  if (!mbcs::StartsWithNoCase(programPath, installDir)) {
    return PackagePathCheck::ProgramOutsideInstallDir;
  }
  // A bare prefix match would accept D:\Games\x.exe for D:\Game and then
  // cut the wrong number of bytes off the relative path.
  const bool atFolderBoundary =
      EndsWithBackslash(installDir) ||
      (programPath.size() > installDir.size() && programPath[installDir.size()] == '\\');
  if (!atFolderBoundary) return PackagePathCheck::ProgramOutsideInstallDir;
  return PackagePathCheck::Accepted;
}

std::string RelativeProgramPath(const std::string& installDir, const std::string& programPath) {
  if (!mbcs::StartsWithNoCase(programPath, installDir)) return std::string();
  std::size_t cut = installDir.size();
  if (!EndsWithBackslash(installDir)) {
    if (cut >= programPath.size() || programPath[cut] != '\\') return std::string();
    ++cut;  // the backslash after the install directory
  }
  return programPath.substr(cut);
}

bool WriteSettingsFile(const std::string& installDir, const std::string& relativeProgram) {
  const std::string settingsPath = CombinePath(installDir, package::kSettingsFileName);
  if (!WritePrivateProfileStringA(package::kSettingsSection, package::kProgramKey, relativeProgram.c_str(),
                                  settingsPath.c_str())) {
    return false;
  }
  char existing[16] = {};
  if (GetPrivateProfileSectionA(package::kSessionSection, existing, sizeof existing, settingsPath.c_str()) > 0) {
    return true;
  }
  return WritePrivateProfileStringA(package::kSessionSection, package::kCleanUpKey, "1",
                                    settingsPath.c_str()) &&
         WritePrivateProfileStringA(package::kSessionSection, package::kSaveSettingsKey, "1",
                                    settingsPath.c_str());
}

int ExtractLauncher(const std::string& path) {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(kLauncherResourceId), kLauncherResourceType);
  if (resource == nullptr) return 0;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const DWORD size = SizeofResource(nullptr, resource);
  const void* image = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (image == nullptr || size == 0) return 0;
  // Beside it first, then moved over it in one step: a full disk or a
  // launcher in use leaves the old launcher whole, never a half-written one.
  return WriteFileAtomically(path, static_cast<const unsigned char*>(image), size) == ERROR_SUCCESS;
}

PackageOutputResult WritePackageOutput(const std::string& installDir, const std::string& programPath) {
  PackageOutputResult result;
  result.SettingsWritten = WriteSettingsFile(installDir, RelativeProgramPath(installDir, programPath));
  // A new launcher beside a missing or stale settings file would look like
  // a finished package; the one an earlier capture left stays as it was.
  if (!result.SettingsWritten) {
    result.MissingFile = CombinePath(installDir, package::kSettingsFileName);
    return result;
  }
  const std::string launcher = CombinePath(installDir, package::kLauncherFileName);
  result.LauncherWritten = ExtractLauncher(launcher) != 0;
  if (!result.LauncherWritten) result.MissingFile = launcher;
  return result;
}
