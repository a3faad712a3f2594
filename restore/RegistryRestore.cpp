#include "RegistryRestore.h"

#include <windows.h>

#include <vector>

#include "AtomicFile.h"
#include "ContentRegFile.h"
#include "FileSystem.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "ProcessRunner.h"
#include "RecordRestore.h"
#include "UniqueHandle.h"

namespace {

bool RunRegistryEditorImport(const std::string& regFilePath) {
  const std::string editor = RegistryEditorPath();
  if (editor.empty()) return false;
  ProcessRunOptions options;
  options.TimeoutMs = kRegistryImportTimeoutMs;
  options.Hidden = true;
  const ProcessOutcome outcome = RunProcessTreeAndWait({editor, "/s", regFilePath}, options);
  return outcome.Started && !outcome.TimedOut;
}

}  // namespace

std::string RegistryEditorPath() {
  char folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return AppendPath(std::string(folder, length), "regedit.exe");
}

std::vector<std::string> ListRegistryFiles(const std::string& registryFolder) {
  std::vector<std::string> files;
  if (registryFolder.empty()) return files;
  const std::string pattern = AppendPath(registryFolder, "*.reg");
  if (pattern.size() >= MAX_PATH) return files;
  WIN32_FIND_DATAA entry{};
  UniqueFind search(FindFirstFileA(pattern.c_str(), &entry));
  if (!search) return files;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string path = AppendPath(registryFolder, entry.cFileName);
    if (path.size() < MAX_PATH) files.push_back(path);
  } while (FindNextFileA(search.Get(), &entry));
  return files;
}

bool ReadRegistryFile(const std::string& path, RegFileReadResult& result, bool& lossy) {
  lossy = false;
  std::vector<unsigned char> bytes;
  if (ReadWholeFile(path, bytes).Status != FileReadStatus::Read) return false;
  std::string text(bytes.begin(), bytes.end());
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    const int units = static_cast<int>((bytes.size() - 2) / 2);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    for (int i = 0; i < units; ++i) {
      wide[i] = static_cast<wchar_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    }
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, &usedDefault);
    text.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
      WideCharToMultiByte(CP_ACP, 0, wide.data(), units, &text[0], size, nullptr, &usedDefault);
    }
    lossy = usedDefault != FALSE;
  }
  result = ReadRegFileText(text);
  return true;
}

void ImportRegistryFiles(const std::string& registryFolder, RegistryRestoreOutcome& outcome,
                         std::vector<std::string>* failed) {
  for (const std::string& path : ListRegistryFiles(registryFolder)) {
    if (RunRegistryEditorImport(path)) {
      ++outcome.FilesImported;
    } else {
      ++outcome.FilesFailed;
      if (failed) failed->push_back(path);
    }
  }
}

RegistryRestoreOutcome RestoreRegistry(const std::string& launcherFolder) {
  RegistryRestoreOutcome outcome;
  ContentRegFile file;
  // Values captured in the 8.3 spelling get this folder's 8.3 spelling.
  file.SetRestoreDirectory(launcherFolder, GetShortPath(launcherFolder));
  outcome.Load = LoadContentFile(ContentFilePath(launcherFolder), file);
  // A damaged file still gives the complete records before the damage.
  outcome.RecordsRestored = RestoreRecords(file) && outcome.Load.Usable();
  ImportRegistryFiles(CombinePath(launcherFolder, package::kRegistryFolder), outcome);
  return outcome;
}
