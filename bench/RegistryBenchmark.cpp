// Under Wine every registry call is a round trip to the wineserver, so the
// floor makes the same calls as the watcher's walk and stores nothing.
#include "RegistryBenchmark.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "BenchmarkFigures.h"
#include "ExclusionMatcher.h"
#include "ExclusionRules.h"
#include "RegistryKey.h"
#include "UniqueHandle.h"
#include "WideText.h"
#include "WatchReg.h"
#include "WatcherTiming.h"

namespace {

// --- the floor: the same walk, names enumerated and nothing stored --------

// Same calls and buffer sizes as the registry watcher's walk: the W
// functions, whose names the walk then stores as UTF-8.
std::size_t WalkKeyFloor(HKEY key) {
  static wchar_t keyName[kKeyNameLength];
  static wchar_t valueName[kValueNameLength];
  std::size_t names = 0;
  for (DWORD index = 0;; ++index) {
    DWORD length = kValueNameLength;
    if (RegEnumValueW(key, index, valueName, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    ++names;
  }
  for (DWORD index = 0;; ++index) {
    DWORD length = kKeyNameLength;
    FILETIME lastWrite;
    if (RegEnumKeyExW(key, index, keyName, &length, nullptr, nullptr, nullptr, &lastWrite) !=
        ERROR_SUCCESS) {
      break;
    }
    ++names;
    UniqueRegKey child;
    if (RegOpenKeyExW(key, keyName, 0, KEY_READ | kRegistryView, child.Put()) == ERROR_SUCCESS) {
      names += WalkKeyFloor(child.Get());
    }
  }
  return names;
}

std::size_t RegistryFloor(const std::string& keyPath) {
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(keyPath).c_str(), 0, KEY_READ | kRegistryView,
                    key.Put()) != ERROR_SUCCESS) {
    return 0;
  }
  return WalkKeyFloor(key.Get());
}

// --- the synthetic trees --------------------------------------------------

const wchar_t kValueText[] = L"C:\\Program Files\\Vendor\\Product\\bin\\tool.exe";

void SetSyntheticValue(HKEY key, const std::string& name, unsigned kind) {
  static const BYTE binary[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const wchar_t expand[] = L"%SystemRoot%\\system32";
  static const wchar_t multi[] = L"first\0second\0";
  const DWORD number = kind;
  const std::wstring wideName = Wide(name);
  const auto set = [&](DWORD type, const void* data, DWORD size) {
    RegSetValueExW(key, wideName.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  };
  switch (kind % 5) {
    case 0:
      set(REG_SZ, kValueText, sizeof kValueText);
      break;
    case 1:
      set(REG_DWORD, &number, sizeof number);
      break;
    case 2:
      set(REG_BINARY, binary, sizeof binary);
      break;
    case 3:
      set(REG_EXPAND_SZ, expand, sizeof expand);
      break;
    default:
      set(REG_MULTI_SZ, multi, sizeof multi);
  }
}

UniqueRegKey OpenForWriting(const std::string& path, bool create) {
  UniqueRegKey key;
  const std::wstring wide = Wide(path);
  if (create) {
    RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(),
                    nullptr);
  } else {
    RegOpenKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, KEY_WRITE, key.Put());
  }
  return key;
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
    const UniqueRegKey key = OpenForWriting(keys[index], true);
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
  const UniqueRegKey key = OpenForWriting(path, true);
  for (unsigned value = 0; value < values; ++value) {
    char name[32];
    std::snprintf(name, sizeof name, "Wide%06u", value * 2);
    SetSyntheticValue(key.Get(), name, value);
  }
}

// A tree with a tenth of its entries below one key that a rule covers:
// Mixed\Application holds nine tenths, Mixed\Noise one tenth.
void BuildMixedTree(const std::string& mixed, unsigned entries) {
  BuildRegistryTree(mixed + "\\Application", entries - entries / 10);
  BuildRegistryTree(mixed + "\\Noise", entries / 10);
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
      OpenForWriting(added.keys.back(), true);
    } else {
      std::snprintf(name, sizeof name, "Added%02u_%05u", round, index);
      added.values.emplace_back(key, name);
      SetSyntheticValue(OpenForWriting(key, false).Get(), name, index);
    }
  }
  return added;
}

// Odd numbers: the new names fall between the old ones in the listing.
Added AddBetweenWideValues(const std::string& wide, unsigned values, unsigned count) {
  Added added;
  const UniqueRegKey key = OpenForWriting(wide, false);
  const unsigned step = std::max(1u, values / std::max(1u, count));
  for (unsigned value = 0; value < count; ++value) {
    char name[32];
    std::snprintf(name, sizeof name, "Wide%06u", value * step * 2 + 1);
    added.values.emplace_back(wide, name);
    SetSyntheticValue(key.Get(), name, value);
  }
  return added;
}

void RemoveAdded(const Added& added) {
  for (const auto& value : added.values) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, Wide(value.first).c_str(), Wide(value.second).c_str());
  }
  for (const std::string& key : added.keys) RegDeleteKeyW(HKEY_CURRENT_USER, Wide(key).c_str());
}

// --- the measurements -----------------------------------------------------

// The watcher of the whole tree below HKEY_CURRENT_USER\path.
void WatchTree(WatchReg& watcher, BenchSink& sink, const std::string& path) {
  watcher.SetSink(&sink);
  watcher.SetWatchKey(HKEY_CURRENT_USER, path, 1);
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

// First snapshot, the additions, second snapshot, then the timed compare
// (start to OnCompareDone, every finding reported); the additions are
// taken back afterwards.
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

// The same tree snapshotted without rules and with the built-in list plus
// a rule for Noise, in interleaved rounds (the order swapped every round).
void MeasureExcludedSnapshots(const CaptureBenchmarkOptions& options, const std::string& mixed) {
  ExclusionRules rules = DefaultExclusionRules();
  RuleError error;
  if (!rules.Parse("HKCU\\" + mixed + "\\Noise\n", "bench", error)) {
    std::fprintf(stderr, "the benchmark's rule does not parse\n");
    std::exit(1);
  }
  const ExclusionMatcher matcher(rules);
  BenchSink sink;
  WatchReg plain;
  WatchTree(plain, sink, mixed);
  WatchReg ruled;
  WatchTree(ruled, sink, mixed);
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

}  // namespace

void MeasureRegistry(const CaptureBenchmarkOptions& options, const std::string& root) {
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
  WatchTree(watcher, sink, tree);
  WatchReg wideWatcher;
  WatchTree(wideWatcher, sink, wide);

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
  // The second scan with a thousandth of the keys changed (values set, every
  // tenth a new subkey), against the first; the full rescan beside it.
  WatchReg fullWatcher;
  WatchTree(fullWatcher, sink, tree);
  Added changed;
  unsigned changes = 0;
  const SecondScanRounds second = MeasureSecondScanRounds(
      options.rounds, sink, watcher, fullWatcher,
      [&] {
        changed = AddScattered(keys, std::max<unsigned>(1, static_cast<unsigned>(keys.size() / 1000)),
                               random, 90 + changes++);
      },
      [&] { RemoveAdded(changed); });
  PrintFigure("reg.second_scan_ms", Median(second.seconds));
  PrintFigure("reg.second_scan_skipped_keys", static_cast<double>(second.skipped));
  PrintFigure("reg.second_scan_to_first", Median(second.ratios));
  PrintFigure("reg.full_rescan_to_first", Median(second.fullRatios));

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
