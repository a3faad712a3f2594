/*
 * Restores a launcher's registry in two passes: the content file's records are loaded with the
 * launcher folder as restore directory and written back, then each *.reg file of the package's
 * registry folder is handed to the system registry editor, one at a time. The editor's path comes
 * from the Windows directory, and each import is awaited with a timeout. RegistryRestoreOutcome
 * gathers the load result, whether the records were written, and the import counts.
 */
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

// Counts as done when the editor started and ended within kRegistryImportTimeoutMs. Its exit code
// is not looked at, so a file the editor rejects still counts as imported.
bool RunRegistryEditorImport(const std::string& regFilePath) {
  const std::string editor = RegistryEditorPath();
  if (editor.empty()) return false;
  ProcessRunOptions options;
  options.TimeoutMs = kRegistryImportTimeoutMs;
  options.Hidden = true;
  // A path too long for the classic limit goes in its long form, which
  // the editor opens like any other.
  const ProcessOutcome outcome =
      RunProcessTreeAndWait({editor, "/s", Utf8(WidePath(regFilePath))}, options);
  return outcome.Started && !outcome.TimedOut;
}

}  // namespace

std::string RegistryEditorPath() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  // Zero means the call failed, and a value of MAX_PATH or more is the size needed. Both give an
  // empty path, which makes each import fail rather than run an editor found elsewhere.
  if (length == 0 || length >= MAX_PATH) return std::string();
  return AppendPath(Utf8(folder, length), "regedit.exe");
}

std::vector<std::string> ListRegistryFiles(const std::string& registryFolder) {
  std::vector<std::string> files;
  if (registryFolder.empty()) return files;
  WIN32_FIND_DATAW entry{};
  UniqueFind search(FindFirstFileExW(WidePath(AppendPath(registryFolder, "*.reg")).c_str(), FindExInfoBasic,
                                     &entry, FindExSearchNameMatch, nullptr, 0));
  if (!search) return files;
  do {
    // Only plain files go in, so a folder named like x.reg is passed over; the order is the one
    // FindNextFileW returns.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    files.push_back(AppendPath(registryFolder, Utf8(entry.cFileName)));
  } while (FindNextFileW(search.Get(), &entry));
  return files;
}

bool ReadRegistryFile(const std::string& path, RegFileReadResult& result) {
  std::vector<unsigned char> bytes;
  if (ReadWholeFile(path, bytes).Status != FileReadStatus::Read) return false;
  // REGEDIT4 in the system code page, as the registry editor reads it.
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
  // The registry files are imported even when the records or the content file failed.
  ImportRegistryFiles(CombinePath(launcherFolder, package::kRegistryFolder), outcome);
  return outcome;
}
