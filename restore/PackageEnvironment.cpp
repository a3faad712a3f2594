#include "PackageEnvironment.h"

#include <windows.h>

#include <vector>

#include "EnvironmentDelta.h"
#include "FileSystem.h"
#include "InstallDirPlaceholder.h"
#include "PackageLayout.h"
#include "WideText.h"

namespace {

// The section's lines, each ended by a zero. GetPrivateProfileSectionW
// answers the buffer's size less two when the section did not fit.
std::vector<std::string> ReadSectionLines(const std::string& settingsFile, const char* section) {
  const std::wstring file = WidePath(settingsFile);
  const std::wstring name = Wide(section);
  std::vector<wchar_t> buffer(4096, L'\0');
  DWORD length = 0;
  for (;;) {
    length = GetPrivateProfileSectionW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                       file.c_str());
    if (length + 2 < buffer.size() || buffer.size() >= (1u << 24)) break;
    buffer.assign(buffer.size() * 4, L'\0');
  }
  std::vector<std::string> lines;
  for (DWORD start = 0; start < length;) {
    const std::wstring line(buffer.data() + start);
    if (line.empty()) break;
    lines.push_back(Utf8(line));
    start += static_cast<DWORD>(line.size()) + 1;
  }
  return lines;
}

std::wstring ExpandEnvironmentReferences(const std::wstring& text) {
  return FilledText([&text](wchar_t* buffer, DWORD size) -> DWORD {
    // The answer counts the terminator, written or needed.
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), buffer, size);
    if (needed == 0) return 0;
    return needed <= size ? needed - 1 : needed;
  });
}

}  // namespace

void ApplyPackageEnvironment(const std::string& launcherFolder, const std::string& settingsFile) {
  const std::vector<std::string> lines = ReadSectionLines(settingsFile, package::kEnvironmentSection);
  if (lines.empty()) return;
  // Values captured in the 8.3 spelling get this folder's 8.3 spelling.
  const std::vector<FolderSpelling> folder = SpellingsOf(launcherFolder, GetShortPath(launcherFolder));
  for (const std::string& line : lines) {
    std::string name, value;
    if (!SplitEnvironmentLine(line, name, value)) continue;
    // Placeholders last: %CIDir% is no variable, and the folder's own name
    // may hold a '%' that must reach the program as it is.
    std::string expanded = value.empty() ? value : Utf8(ExpandEnvironmentReferences(Wide(value)));
    ExpandCIDir(expanded, folder);
    SetEnvironmentVariableW(Wide(name).c_str(), expanded.empty() ? nullptr : Wide(expanded).c_str());
  }
}
