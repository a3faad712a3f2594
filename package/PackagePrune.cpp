#include "PackagePrune.h"

#include <algorithm>
#include <utility>

#include "AtomicFile.h"
#include "ContentFileStore.h"
#include "ExclusionMatcher.h"
#include "FileSystem.h"
#include "KnownFolderTokens.h"
#include "MbcsText.h"
#include "PackageFiles.h"
#include "PackageLayout.h"
#include "PathJoin.h"
#include "RecordExclusion.h"
#include "WideText.h"

namespace {

constexpr char kStagingName[] = "Pruning";

struct StagedFile {
  std::string original;
  std::string staged;
  std::size_t topLength;  // of the captured-files folder it is in, which stays
};

// A new, empty staging folder in the package folder: Pruning, Pruning.1, ...
// (an earlier prune that was cut off may have left one).
bool CreateStagingFolder(const std::string& packageFolder, std::string& folder, DWORD& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    folder = CombinePath(packageFolder, kStagingName);
    if (attempt > 0) folder += "." + std::to_string(attempt);
    if (CreateDirectoryW(WidePath(folder).c_str(), nullptr)) return true;
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool IsReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Moves the staged files back, last first. What cannot be moved back is
// returned.
std::vector<std::string> Unstage(const std::vector<StagedFile>& staged) {
  std::vector<std::string> stuck;
  for (auto file = staged.rbegin(); file != staged.rend(); ++file) {
    if (!MoveFileExW(WidePath(file->staged).c_str(), WidePath(file->original).c_str(), 0)) {
      stuck.push_back(file->staged);
    }
  }
  return stuck;
}

// Folders between each removed file and its captured-files folder, deepest
// first, so a folder is tried after everything below it. The
// captured-files folders themselves stay: an empty SysWOW64 still tells
// the launcher where System32's files belong.
std::vector<std::string> FoldersAbove(const std::vector<StagedFile>& removed) {
  std::vector<std::string> folders;
  for (const StagedFile& file : removed) {
    std::string folder = file.original;
    for (std::size_t cut = mbcs::FindLastBackslash(folder);
         cut != std::string::npos && cut > file.topLength; cut = mbcs::FindLastBackslash(folder)) {
      folder.resize(cut);
      folders.push_back(folder);
    }
  }
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

}  // namespace

PruneResult PrunePackage(const std::string& installDir, const ExclusionRules& rules,
                         const PruneSettings& settings) {
  PruneResult result;
  const std::string packageFolder = CombinePath(installDir, package::kPackageFolder);
  if (!IsDirectory(packageFolder)) {
    result.Status = PruneStatus::NotAPackage;
    result.FailedPath = packageFolder;
    return result;
  }

  // 1. Plan. The records are read as stored (no restore folder: nothing
  // expanded); the ones kept are copied from the file's own bytes.
  const ExclusionMatcher matcher(rules);
  ExclusionTally tally;
  const std::string contentPath = ContentFilePath(installDir);
  ContentRegFile content;
  std::vector<unsigned char> storedContent;
  const ContentLoadResult load = LoadContentFile(contentPath, content, &storedContent);
  if (!load.Usable()) {
    result.Status = PruneStatus::ContentUnusable;
    result.FailedPath = contentPath;
    result.Error = load.Error;
    return result;
  }
  ExcludeRecords(content.MutableRecords(), matcher, tally);
  const bool recordsChanged = tally.Totals().Total() != 0;
  result.RecordsKept = content.Records().size();
  // Read-only files are refused before anything moves: not every system
  // refuses to replace one (Wine does not), and a package whose files
  // were removed but whose content file stayed would not be whole.
  if (recordsChanged && IsReadOnly(contentPath)) {
    result.Status = PruneStatus::ReadOnlyFile;
    result.FailedPath = contentPath;
    return result;
  }

  // System-folder rules hold for both system folders of 64-bit Windows;
  // a known folder's rules for its token's folder.
  std::vector<std::pair<std::string, std::uint32_t>> fileFolders = {
      {package::kSystemFilesFolder, kSystemFolderTree},
      {package::kWow64SystemFilesFolder, kSystemFolderTree}};
  for (const char* token : KnownFolderTokens()) {
    fileFolders.emplace_back(package::KnownFolderFilesFolder(token), KnownFolderTree(token));
  }
  std::vector<StagedFile> excluded;
  for (const auto& [subfolder, tree] : fileFolders) {
    const std::string top = CombinePath(installDir, subfolder);
    for (const std::string& relative : ListCapturedFiles(installDir, subfolder)) {
      const int rule = matcher.MatchFilePath(tree, relative);
      if (rule == kNoRule) continue;
      tally.Count(rule, ExclusionTally::Item::File);
      const std::string path = CombinePath(top, relative);
      if (IsReadOnly(path)) {
        result.Status = PruneStatus::ReadOnlyFile;
        result.FailedPath = path;
        return result;
      }
      excluded.push_back(StagedFile{path, std::string(), top.size()});
    }
  }
  result.Removed = tally.Totals();
  result.ByRule = tally.ByRule(rules);
  if (result.Removed.Total() == 0) {
    result.Status = PruneStatus::NothingToRemove;
    return result;
  }

  // 2. Stage.
  result.Status = PruneStatus::Failed;
  std::string staging;
  std::vector<StagedFile> staged;
  if (!excluded.empty()) {
    if (!CreateStagingFolder(packageFolder, staging, result.Error)) {
      result.FailedPath = staging;
      return result;
    }
    for (StagedFile& file : excluded) {
      file.staged = CombinePath(staging, std::to_string(staged.size()));
      if (!MoveFileExW(WidePath(file.original).c_str(), WidePath(file.staged).c_str(), 0)) {
        result.Error = GetLastError();
        result.FailedPath = file.original;
        result.NotRestored = Unstage(staged);
        if (result.NotRestored.empty()) RemoveDirectoryW(WidePath(staging).c_str());
        return result;
      }
      staged.push_back(file);
    }
  }

  // 3. Commit.
  if (recordsChanged) {
    std::vector<unsigned char> bytes;
    DWORD error = ERROR_NOT_ENOUGH_MEMORY;
    if (content.WriteStored(storedContent.data(), storedContent.size(), bytes)) {
      error = settings.WriteContent ? settings.WriteContent(contentPath, bytes)
                                    : WriteFileAtomically(contentPath, bytes.data(), bytes.size());
    }
    if (error != ERROR_SUCCESS) {
      result.Error = error;
      result.FailedPath = contentPath;
      result.NotRestored = Unstage(staged);
      if (result.NotRestored.empty() && !staging.empty()) {
        RemoveDirectoryW(WidePath(staging).c_str());
      }
      return result;
    }
  }
  result.Status = PruneStatus::Pruned;

  // 4. Clean up.
  for (const StagedFile& file : staged) {
    if (!DeleteFileW(WidePath(file.staged).c_str())) result.Leftovers.push_back(file.staged);
  }
  if (!staging.empty() && !RemoveDirectoryW(WidePath(staging).c_str()) &&
      result.Leftovers.empty()) {
    result.Leftovers.push_back(staging);
  }
  // Only empty folders go; failures are expected for the others.
  for (const std::string& folder : FoldersAbove(staged)) {
    RemoveDirectoryW(WidePath(folder).c_str());
  }
  return result;
}
