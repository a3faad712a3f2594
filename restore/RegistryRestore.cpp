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
#include "UnicodeText.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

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

// A registry file's text in UTF-8, as the registry editor reads its bytes
// (a version 5 file written by hand may be UTF-8 with a byte-order mark).
std::string RegistryFileText(const std::vector<unsigned char>& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return text::Utf8FromUtf16Le(bytes.data() + 2, bytes.size() - 2);
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return std::string(bytes.begin() + 3, bytes.end());
  }
  return SystemCodePage().ToUtf8(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

std::string RegistryEditorPath() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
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
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    files.push_back(AppendPath(registryFolder, Utf8(entry.cFileName)));
  } while (FindNextFileW(search.Get(), &entry));
  return files;
}

bool ReadRegistryFile(const std::string& path, RegFileReadResult& result) {
  std::vector<unsigned char> bytes;
  if (ReadWholeFile(path, bytes).Status != FileReadStatus::Read) return false;
  result = ReadRegFileText(RegistryFileText(bytes));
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
