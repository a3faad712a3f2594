#include "RestoreBenchmark.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "BenchmarkFigures.h"
#include "ContentFileStore.h"
#include "ContentReg.h"
#include "ContentRegFile.h"
#include "FileSystem.h"
#include "RegFileText.h"
#include "RegistryKey.h"
#include "RegistryRestore.h"
#include "RegistryStringData.h"
#include "TrackedRestore.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

constexpr int kRounds = 5;

// One create-key or set-value call of the floor, its arguments already in
// the registry's form (UTF-16 names, string data as UTF-16).
struct DirectWrite {
  std::wstring Key;  // empty: the key of the call before
  std::wstring Name;
  DWORD Type = 0;
  std::vector<unsigned char> Bytes;
  bool Value = false;  // false: the key alone
};

struct Workload {
  std::string scratchPath;  // below HKEY_CURRENT_USER
  std::string launcherFolder;
  ContentRegFile package;  // the records as a capture stores them, placeholders and all
  // The package's content file read back the way the restore reads it, so
  // the data is what the restore writes: for the registry editor's file,
  // the floor and the prepared targets.
  ContentRegFile restored;
  std::vector<DirectWrite> direct;  // restored, as the floor's calls
};

ContentReg MakeRecord(const Workload& work, unsigned index, unsigned keyIndex) {
  ContentReg record;
  record.RootKey = 0x80000001u;
  record.SubKey = work.scratchPath + "\\K" + std::to_string(keyIndex / 20) + "\\S" +
                  std::to_string(keyIndex);
  if (index % 10 == 0) {
    record.Kind = ContentKindKey;
    return record;
  }
  record.Kind = ContentKindValue;
  record.ValueName = index % 37 == 1 ? "" : "value" + std::to_string(index);
  std::string data;
  switch (index % 5) {
    case 0:
    case 1:
      record.ValueType = REG_SZ;
      data = "%CIDir%\\bin\\tool" + std::to_string(index) + ".exe" + std::string(1, '\0');
      break;
    case 2:
      record.ValueType = REG_DWORD;
      data.assign(reinterpret_cast<const char*>(&index), 4);
      break;
    case 3:
      record.ValueType = REG_BINARY;
      data = std::string(16, static_cast<char>(index));
      break;
    default:
      record.ValueType = index % 2 ? REG_EXPAND_SZ : REG_MULTI_SZ;
      data = "%SystemRoot%\\x" + std::to_string(index) + std::string(2, '\0');
      break;
  }
  record.Data.assign(data.begin(), data.end());
  record.DataSize = static_cast<std::uint32_t>(record.Data.size());
  return record;
}

// The package's content file, then the same keys and values for the
// registry editor, with the data the restore writes.
bool WritePackage(Workload& work, const std::string& regFilePath) {
  const std::string contentFile = ContentFilePath(work.launcherFolder);
  if (SaveContentFile(work.package, contentFile) != ERROR_SUCCESS) return false;
  work.restored.SetRestoreDirectory(work.launcherFolder, GetShortPath(work.launcherFolder));
  if (LoadContentFile(contentFile, work.restored).Status != ContentLoadStatus::Loaded) return false;
  const std::string* keyPath = nullptr;
  for (const auto& record : work.restored.Records()) {
    DirectWrite write;
    if (keyPath == nullptr || *keyPath != record->SubKey) {
      keyPath = &record->SubKey;
      write.Key = Wide(record->SubKey);
    }
    write.Value = record->Kind == ContentKindValue;
    write.Name = Wide(record->ValueName);
    write.Type = record->ValueType;
    write.Bytes = DataForRegistry(record->ValueType, record->Data);
    work.direct.push_back(std::move(write));
  }
  const RegFileFormat format = RegFileFormatFor(work.restored.Records(), SystemCodePage());
  const std::vector<unsigned char> regFile = RegFileBytes(
      FormatRegFile(work.restored.Records(), format, SystemCodePage()), format, SystemCodePage());
  return WriteFileAtomically(regFilePath, regFile.data(), regFile.size()) == ERROR_SUCCESS;
}

double SecondsSince(Clock::time_point start) { return MillisecondsSince(start) / 1000; }

double TimeRestore(const Workload& work) {
  const Clock::time_point start = Clock::now();
  RestoreRegistry(work.launcherFolder);
  return SecondsSince(start);
}

double TimeRegeditImport(const std::string& regFilePath) {
  std::wstring commandLine = Wide("regedit /s \"" + regFilePath + "\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const Clock::time_point start = Clock::now();
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  UniqueKernelHandle processHandle(process.hProcess);
  UniqueKernelHandle threadHandle(process.hThread);
  WaitForSingleObject(processHandle.Get(), INFINITE);
  return SecondsSince(start);
}

// The tracked launch's restore as Navolet runs it; the clean-up after it is
// not timed.
double TimeTrackedRestore(const Workload& work) {
  TrackedRestore restore(work.launcherFolder, TrackedRestoreOptions{true, false});
  const Clock::time_point start = Clock::now();
  restore.Restore();
  const double seconds = SecondsSince(start);
  restore.Finish();
  return seconds;
}

// The same create-key and set-value calls the restore makes, with nothing
// around them: one create per run of records of one key, and, when values
// is set, one set per value.
void WriteDirectly(const Workload& work, bool values) {
  UniqueRegKey key;
  for (const DirectWrite& write : work.direct) {
    if (!write.Key.empty()) {
      RegCreateKeyExW(HKEY_CURRENT_USER, write.Key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS | kRegistryView, nullptr, key.Put(), nullptr);
    }
    if (values && write.Value && key) {
      RegSetValueExW(key.Get(), write.Name.c_str(), 0, write.Type, write.Bytes.data(),
                     static_cast<DWORD>(write.Bytes.size()));
    }
  }
}

// The calls any restore of these records must make, and nothing else: one
// create per run of records of one key, one set per value, with the data
// the restore writes (REG_SZ expanded), converted before the clock starts.
double TimeFloor(const Workload& work) {
  const Clock::time_point start = Clock::now();
  WriteDirectly(work, true);
  return SecondsSince(start);
}

void DeleteScratchKey(const Workload& work) {
  const std::wstring path = Wide(work.scratchPath);
  RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
}

enum class Target { Fresh, ExistingKeys, ExistingValues };

// The machine before a round: nothing of the package, its keys (empty), or
// its keys and values as the restore would write them.
void PrepareTarget(const Workload& work, Target target) {
  DeleteScratchKey(work);
  if (target == Target::Fresh) return;
  WriteDirectly(work, target == Target::ExistingValues);
}

// Median of per-round ratios, floor and tracked restore interleaved.
double TrackedToFloor(const Workload& work, Target target, double& trackedMedian,
                      double& floorMedian) {
  std::vector<double> ratios, tracked, floor;
  for (int round = 0; round < kRounds; ++round) {
    PrepareTarget(work, target);
    floor.push_back(TimeFloor(work));
    PrepareTarget(work, target);
    tracked.push_back(TimeTrackedRestore(work));
    ratios.push_back(tracked.back() / floor.back());
  }
  DeleteScratchKey(work);
  trackedMedian = Median(tracked);
  floorMedian = Median(floor);
  return Median(ratios);
}

}  // namespace

void PrintRestoreFigures(unsigned records) {
  Workload work;
  work.scratchPath = "Software\\QuillanRestoreBench-" + std::to_string(GetCurrentProcessId());
  work.launcherFolder =
      Utf8(FilledText([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); })) +
      "quillan-restore-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  for (unsigned i = 0; i < records; ++i) {
    work.package.AddRecord(std::make_unique<ContentReg>(MakeRecord(work, i, i / 10)));
  }
  const std::string regFilePath = work.launcherFolder + "same-keys.reg";
  if (!WritePackage(work, regFilePath)) {
    std::printf("restore_to_regedit error\n");
    return;
  }

  std::vector<double> restoreTimes;
  std::vector<double> regeditTimes;
  for (int round = 0; round < kRounds; ++round) {
    DeleteScratchKey(work);
    restoreTimes.push_back(TimeRestore(work));
    DeleteScratchKey(work);
    regeditTimes.push_back(TimeRegeditImport(regFilePath));
  }
  DeleteScratchKey(work);
  DeleteFileW(Wide(regFilePath).c_str());
  std::printf("restore_to_regedit %.3f\n", Median(restoreTimes) / Median(regeditTimes));
  std::fprintf(stderr, "restore %.3f s, regedit %.3f s\n", Median(restoreTimes), Median(regeditTimes));

  struct FloorFigure {
    const char* name;
    Target target;
  };
  const FloorFigure kFloorFigures[] = {
      {"restore_to_floor", Target::Fresh},
      {"restore_to_floor.existing_keys", Target::ExistingKeys},
      {"restore_to_floor.existing_values", Target::ExistingValues},
  };
  for (const FloorFigure& figure : kFloorFigures) {
    double tracked = 0, floor = 0;
    const double ratio = TrackedToFloor(work, figure.target, tracked, floor);
    std::printf("%s %.3f\n", figure.name, ratio);
    std::fprintf(stderr, "%s: tracked restore %.3f s, floor %.3f s\n", figure.name, tracked, floor);
  }
  DeleteFolderTree(work.launcherFolder);
}
