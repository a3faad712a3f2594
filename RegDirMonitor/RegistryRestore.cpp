/*
 * Runs the launcher's registry restore and the registry-editor imports it ends with.
 * RestoreRegistry loads the content file below the launcher folder and hands it to Apply, which
 * writes the records and then calls ImportRegistryFiles. That function runs the registry editor
 * silently on each *.reg file of the folder, one at a time.
 */
#include "RegistryRestore.h"

#include <windows.h>

#include <vector>

#include "ContentRegFile.h"
#include "PathJoin.h"
#include "UniqueHandle.h"

namespace {

void RunRegistryEditorImport(const std::string& regFilePath) {
  // The path goes as one quoted argument: folders and names may hold spaces.
  std::string commandLine = "regedit /s \"" + regFilePath + "\"";
  // CreateProcessA needs a writable command-line buffer, so the text is copied into one with its
  // own terminating zero.
  std::vector<char> writable(commandLine.begin(), commandLine.end());
  writable.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return;  // an editor that cannot start goes unnoticed
  }
  UniqueKernelHandle processHandle(process.hProcess);
  UniqueKernelHandle threadHandle(process.hThread);
  // A timeout is treated like completion: the next file is imported either way.
  WaitForSingleObject(processHandle.Get(), kRegistryImportTimeoutMs);
}

}  // namespace

void ImportRegistryFiles(const std::string& registryFolder) {
  if (registryFolder.empty()) return;
  const std::string pattern = AppendPath(registryFolder, "*.reg");
  if (pattern.size() >= MAX_PATH) return;
  WIN32_FIND_DATAA entry{};
  UniqueFind search(FindFirstFileA(pattern.c_str(), &entry));
  if (!search) return;
  do {
    // A subfolder whose name matches *.reg is skipped.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string path = AppendPath(registryFolder, entry.cFileName);
    if (path.size() < MAX_PATH) RunRegistryEditorImport(path);
  } while (FindNextFileA(search.Get(), &entry));
}

void RestoreRegistry(const std::string& launcherFolder) {
  ContentRegFile file;
  file.SetRestoreDirectory(launcherFolder);
  // The result of Load is ignored: Apply runs on whatever records were read, so the registry files
  // are imported even when there are none.
  file.Load();
  file.Apply();
}
