// Measures the capture engine against the cost of merely walking the same
// trees, and prints one "name value" line per figure.
//
// Under Wine every registry call is a round trip to the wineserver and the
// noise between runs is about 15%, so every ratio comes from interleaved
// rounds (floor, engine, floor, engine, ...) and is the median of the
// per-round ratios.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ExclusionMatcher.h"
#include "ExclusionRules.h"
#include "FileSystem.h"
#include "UniqueHandle.h"
#include "WatchDir.h"
#include "WatchReg.h"

#include "RestoreBenchmark.h"

namespace {

struct Options {
  unsigned regEntries = 200000;
  unsigned wideValues = 100000;
  unsigned fewNew = 1000;
  unsigned manyNew = 10000;
  unsigned wideNew = 1000;
  unsigned files = 50000;
  unsigned folders = 500;
  unsigned rounds = 5;
  unsigned restoreRecords = 20000;
  unsigned settleSeconds = 35;
  unsigned mixedEntries = 100000;
};

void PrintUsage() {
  std::printf(
      "CaptureBenchmark [--reg-entries N] [--wide-values N] [--few-new N] [--many-new N]\n"
      "                 [--wide-new N] [--files N] [--folders N] [--rounds N]\n"
      "                 [--restore-records N] [--settle-seconds N] [--mixed-entries N]\n");
}

bool ParseOptions(int argc, char** argv, Options& options) {
  struct Flag {
    const char* name;
    unsigned* value;
  };
  const Flag flags[] = {
      {"--reg-entries", &options.regEntries}, {"--wide-values", &options.wideValues},
      {"--few-new", &options.fewNew},         {"--many-new", &options.manyNew},
      {"--wide-new", &options.wideNew},       {"--files", &options.files},
      {"--folders", &options.folders},        {"--rounds", &options.rounds},
      {"--restore-records", &options.restoreRecords}, {"--settle-seconds", &options.settleSeconds},
      {"--mixed-entries", &options.mixedEntries},
  };
  for (int index = 1; index < argc; ++index) {
    bool known = false;
    for (const Flag& flag : flags) {
      if (std::strcmp(argv[index], flag.name) == 0 && index + 1 < argc) {
        *flag.value = static_cast<unsigned>(std::strtoul(argv[++index], nullptr, 10));
        known = true;
      }
    }
    if (!known) return false;
  }
  return options.rounds > 0 && options.folders > 0 && options.regEntries >= 10 &&
         (options.mixedEntries == 0 || options.mixedEntries >= 100);
}

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

void PrintFigure(const char* name, double value) { std::printf("%s %.4f\n", name, value); }

// --- floors: the same walks, names enumerated and nothing stored ---------

// Same calls and buffer sizes as the registry watcher's walk.
std::size_t WalkKeyFloor(HKEY key) {
  static char keyName[2 * 255 + 1];
  static char valueName[2 * 16383 + 1];
  std::size_t names = 0;
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof valueName;
    if (RegEnumValueA(key, index, valueName, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    ++names;
  }
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof keyName;
    FILETIME lastWrite;
    if (RegEnumKeyExA(key, index, keyName, &length, nullptr, nullptr, nullptr, &lastWrite) !=
        ERROR_SUCCESS) {
      break;
    }
    ++names;
    UniqueRegKey child;
    if (RegOpenKeyExA(key, keyName, 0, KEY_READ, child.Put()) == ERROR_SUCCESS) {
      names += WalkKeyFloor(child.Get());
    }
  }
  return names;
}

std::size_t RegistryFloor(const std::string& keyPath) {
  UniqueRegKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
    return 0;
  }
  return WalkKeyFloor(key.Get());
}

// The bare walk: every file below folder, except below subfolders named
// skippedName (the floor of a walk whose rules leave them out).
std::size_t FolderFloor(const std::string& folder, const char* skippedName = nullptr) {
  WIN32_FIND_DATAA found;
  UniqueFind find(FindFirstFileA((folder + "\\*.*").c_str(), &found));
  if (!find) return 0;
  std::size_t names = 0;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (skippedName == nullptr || _stricmp(found.cFileName, skippedName) != 0) {
        names += FolderFloor(folder + "\\" + found.cFileName, skippedName);
      }
    } else {
      ++names;
    }
  } while (FindNextFileA(find.Get(), &found));
  return names;
}

// --- driving the watchers -------------------------------------------------

// Counts findings and signals the end of each job.
class BenchSink : public IWatchRegSink, public IWatchDirSink {
 public:
  BenchSink() : done_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

  void OnFirstSnapshotDone(IWatchReg*) override { SetEvent(done_.Get()); }
  void OnSecondSnapshotDone(IWatchReg*) override { SetEvent(done_.Get()); }
  void OnNewKey(IWatchReg*, HKEY, const std::string&) override { ++findings; }
  void OnNewValue(IWatchReg*, HKEY, const std::string&, const std::string&) override { ++findings; }
  void OnCompareDone(IWatchReg*) override { SetEvent(done_.Get()); }
  void OnFirstSnapshotDone(IWatchDir*) override { SetEvent(done_.Get()); }
  void OnSecondSnapshotDone(IWatchDir*) override { SetEvent(done_.Get()); }
  void OnNewFile(IWatchDir*, const std::string&) override { ++findings; }
  void OnNewExcludedFolder(IWatchDir*, const std::string&) override { ++findings; }
  void OnCompareDone(IWatchDir*) override { SetEvent(done_.Get()); }
  void OnJobFailed(IWatchReg*, const WatchFailure& failure) override { Fail(failure); }
  void OnJobFailed(IWatchDir*, const WatchFailure& failure) override { Fail(failure); }

  // Runs start (a watcher's start operation) and times it to its report.
  double Time(const std::function<int()>& start) {
    const Clock::time_point begin = Clock::now();
    if (start() != 1) {
      std::fprintf(stderr, "a watcher refused to start\n");
      std::exit(1);
    }
    WaitForSingleObject(done_.Get(), INFINITE);
    return MillisecondsSince(begin);
  }

  std::atomic<std::size_t> findings{0};

 private:
  // A figure taken from a failed job would mean nothing.
  [[noreturn]] static void Fail(const WatchFailure& failure) {
    std::fprintf(stderr, "a watcher job failed (error %lu)\n",
                 static_cast<unsigned long>(failure.Error));
    std::exit(1);
  }

  UniqueKernelHandle done_;
};

// --- the synthetic trees --------------------------------------------------

const char kValueText[] = "C:\\Program Files\\Vendor\\Product\\bin\\tool.exe";

void SetSyntheticValue(HKEY key, const std::string& name, unsigned kind) {
  static const BYTE binary[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const char multi[] = "first\0second\0";
  const DWORD number = kind;
  switch (kind % 5) {
    case 0:
      RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kValueText),
                     sizeof kValueText);
      break;
    case 1:
      RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                     sizeof number);
      break;
    case 2:
      RegSetValueExA(key, name.c_str(), 0, REG_BINARY, binary, sizeof binary);
      break;
    case 3:
      RegSetValueExA(key, name.c_str(), 0, REG_EXPAND_SZ,
                     reinterpret_cast<const BYTE*>("%SystemRoot%\\system32"), 22);
      break;
    default:
      RegSetValueExA(key, name.c_str(), 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi),
                     sizeof multi);
  }
}

// A tree of about entries/10 keys, breadth first with eight subkeys a key
// (so 3 to 6 levels for the usual sizes), and the remaining entries as
// values spread evenly over the keys. Returns the keys' paths.
std::vector<std::string> BuildRegistryTree(const std::string& root, unsigned entries) {
  const unsigned keyCount = std::max(1u, entries / 10);
  const unsigned valueCount = entries - keyCount;
  std::vector<std::string> keys;
  keys.reserve(keyCount);
  std::vector<std::string> parents = {root};
  for (std::size_t parent = 0; keys.size() < keyCount; ++parent) {
    for (unsigned child = 0; child < 8 && keys.size() < keyCount; ++child) {
      char name[32];
      std::snprintf(name, sizeof name, "\\Component%05u", static_cast<unsigned>(keys.size()));
      keys.push_back(parents[parent] + name);
      parents.push_back(keys.back());
    }
  }
  for (std::size_t index = 0; index < keys.size(); ++index) {
    UniqueRegKey key;
    RegCreateKeyExA(HKEY_CURRENT_USER, keys[index].c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                    key.Put(), nullptr);
    const unsigned values = valueCount / keyCount + (index < valueCount % keyCount ? 1 : 0);
    for (unsigned value = 0; value < values; ++value) {
      char name[32];
      std::snprintf(name, sizeof name, "Setting%03u", value);
      SetSyntheticValue(key.Get(), name, value);
    }
  }
  return keys;
}

void BuildWideKey(const std::string& path, unsigned values) {
  UniqueRegKey key;
  RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(),
                  nullptr);
  for (unsigned value = 0; value < values; ++value) {
    char name[32];
    std::snprintf(name, sizeof name, "Wide%06u", value * 2);
    SetSyntheticValue(key.Get(), name, value);
  }
}

// New entries scattered through the tree: values in random keys, every
// tenth a new subkey. Returns what to delete afterwards.
struct Added {
  std::vector<std::pair<std::string, std::string>> values;  // key, name
  std::vector<std::string> keys;
};

Added AddScattered(const std::vector<std::string>& keys, unsigned count, std::mt19937& random,
                   unsigned round) {
  Added added;
  for (unsigned index = 0; index < count; ++index) {
    const std::string& key = keys[random() % keys.size()];
    char name[48];
    if (index % 10 == 9) {
      std::snprintf(name, sizeof name, "\\Added%02u_%05u", round, index);
      added.keys.push_back(key + name);
      UniqueRegKey created;
      RegCreateKeyExA(HKEY_CURRENT_USER, added.keys.back().c_str(), 0, nullptr, 0, KEY_WRITE,
                      nullptr, created.Put(), nullptr);
    } else {
      std::snprintf(name, sizeof name, "Added%02u_%05u", round, index);
      added.values.emplace_back(key, name);
      UniqueRegKey open;
      RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, open.Put());
      SetSyntheticValue(open.Get(), name, index);
    }
  }
  return added;
}

void RemoveAdded(const Added& added) {
  for (const auto& value : added.values) {
    RegDeleteKeyValueA(HKEY_CURRENT_USER, value.first.c_str(), value.second.c_str());
  }
  for (const std::string& key : added.keys) RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

// files empty files in folders folders, two levels deep (20 groups).
// With noiseFolder, a fifth of each folder's files go into a subfolder of
// that name instead.
void BuildFolderTree(const std::string& root, unsigned files, unsigned folders,
                     const char* noiseFolder = nullptr) {
  CreateDirectoryA(root.c_str(), nullptr);
  for (unsigned folder = 0; folder < folders; ++folder) {
    char path[64];
    std::snprintf(path, sizeof path, "\\group%02u", folder % 20);
    const std::string group = root + path;
    CreateDirectoryA(group.c_str(), nullptr);
    std::snprintf(path, sizeof path, "\\folder%04u", folder);
    const std::string target = group + path;
    CreateDirectoryA(target.c_str(), nullptr);
    const std::string noise = noiseFolder ? target + "\\" + noiseFolder : target;
    if (noiseFolder) CreateDirectoryA(noise.c_str(), nullptr);
    const unsigned count = files / folders + (folder < files % folders ? 1 : 0);
    for (unsigned file = 0; file < count; ++file) {
      std::snprintf(path, sizeof path, "\\library%05u.dll", file);
      const std::string& place = file % 5 == 4 ? noise : target;
      UniqueFile handle(CreateFileA((place + path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
  }
}

// --- the measurements -----------------------------------------------------

// First snapshot, the additions, second snapshot, then the timed compare
// (start to OnCompareDone, every finding reported); the additions are
// taken back afterwards.
// Interleaved rounds of a bare walk (the floor) and the engine's first
// snapshot of the same tree, so that drift under Wine hits both alike.
// afterRound runs at the end of each round.
struct SnapshotRounds {
  std::vector<double> floors, snapshots, ratios;
  double bytesPerEntry = 0;
  std::size_t entries = 0;
};

template <typename Watcher>
SnapshotRounds MeasureSnapshotRounds(unsigned rounds, BenchSink& sink, Watcher& watcher,
                                     const std::function<std::size_t()>& floorWalk,
                                     const std::function<void()>& afterRound) {
  SnapshotRounds result;
  for (unsigned round = 0; round < rounds; ++round) {
    const Clock::time_point start = Clock::now();
    result.entries = floorWalk();
    const double floor = MillisecondsSince(start);
    const double snapshot = sink.Time([&] { return watcher.StartFirstSnapshot(); });
    const SnapshotStats stats = watcher.FirstSnapshotStats();
    result.bytesPerEntry = stats.Entries ? static_cast<double>(stats.Bytes) / stats.Entries : 0;
    result.floors.push_back(floor);
    result.snapshots.push_back(snapshot);
    result.ratios.push_back(snapshot / floor);
    afterRound();
    std::fprintf(stderr, "snapshot round %u: floor %.0f ms, snapshot %.0f ms\n", round + 1,
                 floor, snapshot);
  }
  return result;
}

double TimeCompare(BenchSink& sink, WatchReg& watcher, const std::function<Added()>& add) {
  sink.Time([&] { return watcher.StartFirstSnapshot(); });
  const Added added = add();
  sink.Time([&] { return watcher.StartSecondSnapshot(); });
  sink.findings = 0;
  const double compare = sink.Time([&] { return watcher.StartCompare(); });
  const std::size_t expected = added.values.size() + added.keys.size();
  if (sink.findings != expected) {
    std::fprintf(stderr, "the compare found %u of %u new entries\n",
                 static_cast<unsigned>(sink.findings.load()), static_cast<unsigned>(expected));
  }
  RemoveAdded(added);
  return compare;
}

// Odd numbers: the new names fall between the old ones in the listing.
Added AddBetweenWideValues(const std::string& wide, unsigned values, unsigned count) {
  Added added;
  UniqueRegKey key;
  RegOpenKeyExA(HKEY_CURRENT_USER, wide.c_str(), 0, KEY_WRITE, key.Put());
  const unsigned step = std::max(1u, values / std::max(1u, count));
  for (unsigned value = 0; value < count; ++value) {
    char name[32];
    std::snprintf(name, sizeof name, "Wide%06u", value * step * 2 + 1);
    added.values.emplace_back(wide, name);
    SetSyntheticValue(key.Get(), name, value);
  }
  return added;
}

// The wineserver writes a changed registry to disk every 30 seconds, and
// while it writes it answers no one: a write landing in one walk of a
// floor/engine pair would decide the ratio. So the snapshots are timed on
// an unchanged registry, after the write of the built trees, and the
// compares (which make no registry calls) in rounds that change it.
void LetTheRegistrySettle(unsigned seconds) {
  std::fprintf(stderr, "waiting %u s for the wineserver to save the registry\n", seconds);
  Sleep(seconds * 1000);
}

// A tree with a tenth of its entries below one key that a rule covers:
// Mixed\Application holds nine tenths, Mixed\Noise one tenth.
void BuildMixedTree(const std::string& mixed, unsigned entries) {
  BuildRegistryTree(mixed + "\\Application", entries - entries / 10);
  BuildRegistryTree(mixed + "\\Noise", entries / 10);
}

// The same tree snapshotted without rules and with the built-in list plus
// a rule for Noise, in interleaved rounds (the order swapped every round).
void MeasureExcludedSnapshots(const Options& options, const std::string& mixed) {
  ExclusionRules rules = DefaultExclusionRules();
  RuleError error;
  if (!rules.Parse("HKCU\\" + mixed + "\\Noise\n", "bench", error)) {
    std::fprintf(stderr, "the benchmark's rule does not parse\n");
    std::exit(1);
  }
  const ExclusionMatcher matcher(rules);
  BenchSink sink;
  WatchReg plain;
  plain.SetSink(&sink);
  plain.SetWatchKey(HKEY_CURRENT_USER, mixed, 1);
  WatchReg ruled;
  ruled.SetSink(&sink);
  ruled.SetWatchKey(HKEY_CURRENT_USER, mixed, 1);
  ruled.SetExclusions(&matcher);

  std::vector<double> plains, ruleds, ratios;
  for (unsigned round = 0; round < options.rounds; ++round) {
    double plainMs = 0, ruledMs = 0;
    if (round % 2 == 0) {
      plainMs = sink.Time([&] { return plain.StartFirstSnapshot(); });
      ruledMs = sink.Time([&] { return ruled.StartFirstSnapshot(); });
    } else {
      ruledMs = sink.Time([&] { return ruled.StartFirstSnapshot(); });
      plainMs = sink.Time([&] { return plain.StartFirstSnapshot(); });
    }
    plains.push_back(plainMs);
    ruleds.push_back(ruledMs);
    ratios.push_back(ruledMs / plainMs);
    std::fprintf(stderr, "excluded round %u: plain %.0f ms (%u entries), with rules %.0f ms (%u entries)\n",
                 round + 1, plainMs, static_cast<unsigned>(plain.FirstSnapshotStats().Entries),
                 ruledMs, static_cast<unsigned>(ruled.FirstSnapshotStats().Entries));
  }
  PrintFigure("reg.mixed_entries", static_cast<double>(plain.FirstSnapshotStats().Entries));
  PrintFigure("reg.mixed_excluded_entries", static_cast<double>(ruled.FirstSnapshotStats().Entries));
  PrintFigure("reg.snapshot_plain_ms", Median(plains));
  PrintFigure("reg.snapshot_excluded_ms", Median(ruleds));
  PrintFigure("reg.snapshot_excluded_to_plain", Median(ratios));
}

void MeasureRegistry(const Options& options, const std::string& root) {
  const std::string tree = root + "\\Tree";
  const std::string wide = root + "\\Wide";
  const Clock::time_point buildStart = Clock::now();
  const std::string mixed = root + "\\Mixed";
  const std::vector<std::string> keys = BuildRegistryTree(tree, options.regEntries);
  if (options.wideValues > 0) BuildWideKey(wide, options.wideValues);
  if (options.mixedEntries > 0) BuildMixedTree(mixed, options.mixedEntries);
  PrintFigure("reg.build_seconds", MillisecondsSince(buildStart) / 1000);
  LetTheRegistrySettle(options.settleSeconds);

  BenchSink sink;
  WatchReg watcher;
  watcher.SetSink(&sink);
  watcher.SetWatchKey(HKEY_CURRENT_USER, tree, 1);
  WatchReg wideWatcher;
  wideWatcher.SetSink(&sink);
  wideWatcher.SetWatchKey(HKEY_CURRENT_USER, wide, 1);

  std::vector<double> wideSnapshots;
  const SnapshotRounds rounds = MeasureSnapshotRounds(
      options.rounds, sink, watcher, [&] { return RegistryFloor(tree); },
      [&] {
        if (options.wideValues > 0) {
          wideSnapshots.push_back(sink.Time([&] { return wideWatcher.StartFirstSnapshot(); }));
        }
      });
  PrintFigure("reg.entries", static_cast<double>(rounds.entries));
  PrintFigure("reg.floor_ms", Median(rounds.floors));
  PrintFigure("reg.snapshot_ms", Median(rounds.snapshots));
  PrintFigure("reg.snapshot_to_floor", Median(rounds.ratios));
  PrintFigure("reg.bytes_per_entry", rounds.bytesPerEntry);
  // Still on the settled registry: the compares below change it.
  if (options.mixedEntries > 0) MeasureExcludedSnapshots(options, mixed);

  std::mt19937 random(12345);
  std::vector<double> fewCompares, manyCompares, wideCompares;
  for (unsigned round = 0; round < options.rounds; ++round) {
    fewCompares.push_back(TimeCompare(sink, watcher, [&] {
      return AddScattered(keys, options.fewNew, random, round * 2);
    }));
    manyCompares.push_back(TimeCompare(sink, watcher, [&] {
      return AddScattered(keys, options.manyNew, random, round * 2 + 1);
    }));
    if (options.wideValues > 0) {
      wideCompares.push_back(TimeCompare(sink, wideWatcher, [&] {
        return AddBetweenWideValues(wide, options.wideValues, options.wideNew);
      }));
    }
    std::fprintf(stderr, "compare round %u: %.1f ms, %.1f ms, wide %.1f ms\n", round + 1,
                 fewCompares.back(), manyCompares.back(),
                 wideCompares.empty() ? 0.0 : wideCompares.back());
  }
  PrintFigure("reg.compare_few_ms", Median(fewCompares));
  PrintFigure("reg.compare_many_ms", Median(manyCompares));
  PrintFigure("reg.compare_to_snapshot", Median(fewCompares) / Median(rounds.snapshots));
  PrintFigure("reg.compare_growth_10x", Median(manyCompares) / Median(fewCompares));
  if (options.wideValues > 0) {
    PrintFigure("reg.wide_values", options.wideValues);
    PrintFigure("reg.wide_snapshot_ms", Median(wideSnapshots));
    PrintFigure("reg.wide_compare_ms", Median(wideCompares));
    PrintFigure("reg.wide_compare_to_snapshot", Median(wideCompares) / Median(wideSnapshots));
  }
}

void MeasureFolders(const Options& options, const std::string& root) {
  const Clock::time_point buildStart = Clock::now();
  BuildFolderTree(root, options.files, options.folders);
  PrintFigure("dir.build_seconds", MillisecondsSince(buildStart) / 1000);
  BenchSink sink;
  WatchDir watcher;
  watcher.SetSink(&sink);
  watcher.SetWatchDir(root);
  const SnapshotRounds rounds = MeasureSnapshotRounds(
      options.rounds, sink, watcher, [&] { return FolderFloor(root); }, [] {});
  PrintFigure("dir.files", static_cast<double>(rounds.entries));
  PrintFigure("dir.floor_ms", Median(rounds.floors));
  PrintFigure("dir.snapshot_ms", Median(rounds.snapshots));
  PrintFigure("dir.snapshot_to_floor", Median(rounds.ratios));
  PrintFigure("dir.bytes_per_entry", rounds.bytesPerEntry);
}

// A known folder as a capture walks it: the local application data
// folder's token and the built-in rules, over a tree with a fifth of its
// files in Cache folders, which a rule that may match at any depth
// covers. The floor is a bare walk that leaves the same folders out.
void MeasureKnownFolders(const Options& options, const std::string& root) {
  BuildFolderTree(root, options.files, options.folders, "Cache");
  const ExclusionMatcher matcher(DefaultExclusionRules());
  if (matcher.MatchFilePath(KnownFolderTree("LocalAppData"), "group00\\folder0000\\Cache") == kNoRule) {
    std::fprintf(stderr, "the built-in rules no longer cover the benchmark's Cache folders\n");
    std::exit(1);
  }
  BenchSink sink;
  WatchDir watcher;
  watcher.SetSink(&sink);
  watcher.SetWatchDir(root);
  watcher.SetFileTree(KnownFolderTree("LocalAppData"));
  watcher.SetExclusions(&matcher);
  const SnapshotRounds rounds = MeasureSnapshotRounds(
      options.rounds, sink, watcher, [&] { return FolderFloor(root, "Cache"); }, [] {});
  PrintFigure("dir.known_folders_files", static_cast<double>(options.files));
  PrintFigure("dir.known_folders_listed", static_cast<double>(rounds.entries));
  PrintFigure("dir.known_folders_floor_ms", Median(rounds.floors));
  PrintFigure("dir.known_folders_snapshot_ms", Median(rounds.snapshots));
  PrintFigure("dir.known_folders_snapshot_to_floor", Median(rounds.ratios));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    PrintUsage();
    return 2;
  }
  const std::string registryRoot = "Software\\QuillanBench-" + std::to_string(GetCurrentProcessId());
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string folderRoot =
      std::string(temp) + "QuillanBench-" + std::to_string(GetCurrentProcessId());

  // Folders first: their walks open files through the wineserver, which
  // the registry's saves would hold up once the registry has changed.
  if (options.files > 0) {
    MeasureFolders(options, folderRoot);
    DeleteFolderTree(folderRoot);
    MeasureKnownFolders(options, folderRoot);
    DeleteFolderTree(folderRoot);
  }
  if (options.regEntries > 0) MeasureRegistry(options, registryRoot);
  RegDeleteTreeA(HKEY_CURRENT_USER, registryRoot.c_str());
  if (options.restoreRecords > 0) PrintRestoreFigures(options.restoreRecords);
  return 0;
}
