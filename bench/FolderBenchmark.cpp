#include "FolderBenchmark.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "BenchmarkFigures.h"
#include "ExclusionMatcher.h"
#include "ExclusionRules.h"
#include "UniqueHandle.h"
#include "WatchDir.h"
#include "WideText.h"
#include "WatcherTiming.h"

namespace {

// The bare walk: every file below folder, except below subfolders named
// skippedName (the floor of a walk whose rules leave them out). The same
// calls as the directory watcher's walk, on UTF-16 paths it never converts.
std::size_t FolderFloor(const std::wstring& folder, const wchar_t* skippedName = nullptr) {
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return 0;
  std::size_t names = 0;
  do {
    if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (skippedName == nullptr || _wcsicmp(found.cFileName, skippedName) != 0) {
        names += FolderFloor(folder + L"\\" + found.cFileName, skippedName);
      }
    } else {
      ++names;
    }
  } while (FindNextFileW(find.Get(), &found));
  return names;
}

// files empty files in folders folders, two levels deep (20 groups).
// With noiseFolder, a fifth of each folder's files go into a subfolder of
// that name instead.
void BuildFolderTree(const std::string& root, unsigned files, unsigned folders,
                     const char* noiseFolder = nullptr) {
  CreateDirectoryW(Wide(root).c_str(), nullptr);
  for (unsigned folder = 0; folder < folders; ++folder) {
    char path[64];
    std::snprintf(path, sizeof path, "\\group%02u", folder % 20);
    const std::string group = root + path;
    CreateDirectoryW(Wide(group).c_str(), nullptr);
    std::snprintf(path, sizeof path, "\\folder%04u", folder);
    const std::string target = group + path;
    CreateDirectoryW(Wide(target).c_str(), nullptr);
    const std::string noise = noiseFolder ? target + "\\" + noiseFolder : target;
    if (noiseFolder) CreateDirectoryW(Wide(noise).c_str(), nullptr);
    const unsigned count = files / folders + (folder < files % folders ? 1 : 0);
    for (unsigned file = 0; file < count; ++file) {
      std::snprintf(path, sizeof path, "\\library%05u.dll", file);
      const std::string& place = file % 5 == 4 ? noise : target;
      UniqueFile handle(CreateFileW(Wide(place + path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
  }
}

// The watcher of the whole tree below folder.
void WatchFolder(WatchDir& watcher, BenchSink& sink, const std::string& folder) {
  watcher.SetSink(&sink);
  watcher.SetWatchDir(folder);
}

}  // namespace

void MeasureFolders(const CaptureBenchmarkOptions& options, const std::string& root) {
  const Clock::time_point buildStart = Clock::now();
  BuildFolderTree(root, options.files, options.folders);
  PrintFigure("dir.build_seconds", MillisecondsSince(buildStart) / 1000);
  BenchSink sink;
  WatchDir watcher;
  WatchFolder(watcher, sink, root);
  const SnapshotRounds rounds = MeasureSnapshotRounds(
      options.rounds, sink, watcher, [&] { return FolderFloor(Wide(root)); }, [] {});
  PrintFigure("dir.files", static_cast<double>(rounds.entries));
  PrintFigure("dir.floor_ms", Median(rounds.floors));
  PrintFigure("dir.snapshot_ms", Median(rounds.snapshots));
  PrintFigure("dir.snapshot_to_floor", Median(rounds.ratios));
  PrintFigure("dir.bytes_per_entry", rounds.bytesPerEntry);

  // The second scan with one folder in a hundred changed (a file added),
  // against the first; the full rescan beside it. The tree was just built:
  // its folders' times are trusted once the quiet time has passed.
  Sleep(static_cast<DWORD>(kDefaultQuietTime / 10000) + 500);
  WatchDir fullWatcher;
  WatchFolder(fullWatcher, sink, root);
  std::vector<std::string> added;
  const SecondScanRounds second = MeasureSecondScanRounds(
      options.rounds, sink, watcher, fullWatcher,
      [&] {
        for (unsigned folder = 0; folder < options.folders; folder += 100) {
          char path[64];
          std::snprintf(path, sizeof path, "\\group%02u\\folder%04u\\added.dll", folder % 20, folder);
          added.push_back(root + path);
          UniqueFile handle(CreateFileW(Wide(added.back()).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        }
      },
      [&] {
        for (const std::string& path : added) DeleteFileW(Wide(path).c_str());
        added.clear();
      });
  PrintFigure("dir.second_scan_ms", Median(second.seconds));
  PrintFigure("dir.second_scan_skipped_folders", static_cast<double>(second.skipped));
  PrintFigure("dir.second_scan_to_first", Median(second.ratios));
  PrintFigure("dir.full_rescan_to_first", Median(second.fullRatios));
}

// The local application data folder's token and the built-in rules, over
// a tree with a fifth of its files in Cache folders, which a rule that may
// match at any depth covers. The floor is a bare walk that leaves the same
// folders out.
void MeasureKnownFolders(const CaptureBenchmarkOptions& options, const std::string& root) {
  BuildFolderTree(root, options.files, options.folders, "Cache");
  const ExclusionMatcher matcher(DefaultExclusionRules());
  if (matcher.MatchFilePath(KnownFolderTree("LocalAppData"), "group00\\folder0000\\Cache") == kNoRule) {
    std::fprintf(stderr, "the built-in rules no longer cover the benchmark's Cache folders\n");
    std::exit(1);
  }
  BenchSink sink;
  WatchDir watcher;
  WatchFolder(watcher, sink, root);
  watcher.SetFileTree(KnownFolderTree("LocalAppData"));
  watcher.SetExclusions(&matcher);
  const SnapshotRounds rounds = MeasureSnapshotRounds(
      options.rounds, sink, watcher, [&] { return FolderFloor(Wide(root), L"Cache"); }, [] {});
  PrintFigure("dir.known_folders_files", static_cast<double>(options.files));
  PrintFigure("dir.known_folders_listed", static_cast<double>(rounds.entries));
  PrintFigure("dir.known_folders_floor_ms", Median(rounds.floors));
  PrintFigure("dir.known_folders_snapshot_ms", Median(rounds.snapshots));
  PrintFigure("dir.known_folders_snapshot_to_floor", Median(rounds.ratios));
}
