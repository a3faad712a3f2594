#include "SystemFileCapture.h"

#include <windows.h>

#include "FileSystem.h"
#include "InstallDirPlaceholder.h"
#include "MbcsText.h"
#include "PathJoin.h"
#include "WideText.h"

void ContentWatchedDir::SetWatchedFolder(const std::string& folder) {
  watchedFolder_ = TrimmedFolder(folder);
}

void ContentWatchedDir::SetDirectory(const std::string& installDir,
                                     const std::string& packageSubfolder) {
  packageFolder_ = CombinePath(TrimmedFolder(installDir), packageSubfolder);
}

bool ContentWatchedDir::AddFile(const std::string& filePath) {
  // Without both folders there is no place to match or to copy to (an
  // empty watched folder would match every path at its start).
  if (watchedFolder_.empty() || packageFolder_.empty()) return false;
  const std::size_t match = FindTextNoCase(filePath, watchedFolder_);
  if (match == std::string::npos) return true;
  // The relative part keeps the letters and case the watcher reported.
  const std::string destination = filePath.substr(0, match) + packageFolder_ +
                                  filePath.substr(match + watchedFolder_.size());
  CreateDirectoryChain(destination);
  return CopyFileW(WidePath(filePath).c_str(), WidePath(destination).c_str(), FALSE) != FALSE;
}
