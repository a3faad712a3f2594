#include "RegistryRestore.h"

#include <windows.h>

#include <vector>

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

void ImportRegistryFiles(const std::string& registryFolder, RegistryRestoreOutcome& outcome) {
  if (registryFolder.empty()) return;
  const std::string pattern = AppendPath(registryFolder, "*.reg");
  if (pattern.size() >= MAX_PATH) return;
  WIN32_FIND_DATAA entry{};
  UniqueFind search(FindFirstFileA(pattern.c_str(), &entry));
  if (!search) return;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string path = AppendPath(registryFolder, entry.cFileName);
    if (path.size() >= MAX_PATH) continue;
    if (RunRegistryEditorImport(path)) {
      ++outcome.FilesImported;
    } else {
      ++outcome.FilesFailed;
    }
  } while (FindNextFileA(search.Get(), &entry));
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
