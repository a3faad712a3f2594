#include "PackageOutput.h"

#include <windows.h>

#include <vector>

#include "AtomicFile.h"
#include "FileSystem.h"
#include "MbcsText.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "UnicodeText.h"
#include "WideText.h"

namespace {

// The launcher image carried by every program that writes a package.
constexpr WORD kLauncherResourceId = 129;
const wchar_t* const kLauncherResourceType = L"FILE";

bool EndsWithBackslash(const std::string& path) {
  return !path.empty() && mbcs::FindLastBackslash(path) == path.size() - 1;
}

// Makes the settings file at path a UTF-16 LE file with its byte-order
// mark, keeping what it says: the profile functions then write it in
// UTF-16, so a value outside the code page keeps its characters. A new
// file is the mark alone.
bool MakeSettingsFileUnicode(const std::string& path) {
  std::vector<unsigned char> bytes;
  const FileReadResult read = ReadWholeFile(path, bytes);
  if (read.Status == FileReadStatus::Failed) return false;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return true;
  std::string text;
  if (!text::TextAfterByteOrderMark(bytes.data(), bytes.size(), text)) {
    text = SystemCodePage().ToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  const std::vector<unsigned char> unicode = text::Utf16LeWithByteOrderMark(text);
  return WriteFileAtomically(path, unicode.data(), unicode.size()) == ERROR_SUCCESS;
}

bool AllAscii(const std::string& relativeProgram, const std::vector<std::string>& environmentLines) {
  if (!text::IsAscii(relativeProgram)) return false;
  for (const std::string& line : environmentLines) {
    if (!text::IsAscii(line)) return false;
  }
  return true;
}

bool SectionHasLines(const std::wstring& path, const std::wstring& section) {
  wchar_t existing[16] = {};
  return GetPrivateProfileSectionW(section.c_str(), existing, 16, path.c_str()) > 0;
}

// The capture's variables replace those of an earlier capture whole; a
// capture without any leaves no section.
bool WriteEnvironmentSection(const std::wstring& path, const std::vector<std::string>& lines) {
  const std::wstring section = Wide(package::kEnvironmentSection);
  if (lines.empty()) {
    return !SectionHasLines(path, section) ||
           WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, path.c_str());
  }
  std::wstring block;
  for (const std::string& line : lines) {
    block += Wide(line);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return WritePrivateProfileSectionW(section.c_str(), block.c_str(), path.c_str()) != FALSE;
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

bool WriteSettingsFile(const std::string& installDir, const std::string& relativeProgram,
                       const std::vector<std::string>& environmentLines) {
  const std::string settingsPath = CombinePath(installDir, package::kSettingsFileName);
  // A program path in ASCII keeps the file as it is (a new one in the code
  // page, as every earlier build wrote it); any other makes the file UTF-16
  // first: in the code page, the path would name another program on a
  // machine of another code page. A variable's line is a path as often.
  if (!AllAscii(relativeProgram, environmentLines) && !MakeSettingsFileUnicode(settingsPath)) return false;
  const std::wstring path = WidePath(settingsPath);
  if (!WritePrivateProfileStringW(Wide(package::kSettingsSection).c_str(),
                                  Wide(package::kProgramKey).c_str(), Wide(relativeProgram).c_str(),
                                  path.c_str())) {
    return false;
  }
  if (!WriteEnvironmentSection(path, environmentLines)) return false;
  const std::wstring session = Wide(package::kSessionSection);
  if (SectionHasLines(path, session)) return true;
  return WritePrivateProfileStringW(session.c_str(), Wide(package::kCleanUpKey).c_str(), L"1",
                                    path.c_str()) &&
         WritePrivateProfileStringW(session.c_str(), Wide(package::kSaveSettingsKey).c_str(), L"1",
                                    path.c_str());
}

int ExtractLauncher(const std::string& path) {
  HRSRC resource =
      FindResourceW(nullptr, MAKEINTRESOURCEW(kLauncherResourceId), kLauncherResourceType);
  if (resource == nullptr) return 0;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const DWORD size = SizeofResource(nullptr, resource);
  const void* image = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (image == nullptr || size == 0) return 0;
  // Beside it first, then moved over it in one step: a full disk or a
  // launcher in use leaves the old launcher whole, never a half-written one.
  return WriteFileAtomically(path, static_cast<const unsigned char*>(image), size) == ERROR_SUCCESS;
}

PackageOutputResult WritePackageOutput(const std::string& installDir, const std::string& programPath,
                                       const std::vector<std::string>& environmentLines) {
  PackageOutputResult result;
  result.SettingsWritten =
      WriteSettingsFile(installDir, RelativeProgramPath(installDir, programPath), environmentLines);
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
