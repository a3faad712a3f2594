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
#include "WideText.h"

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
  result = ReadRegFile(bytes.data(), bytes.size(), SystemCodePage());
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
