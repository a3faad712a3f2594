#include "RestoreBenchmark.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ContentReg.h"
#include "FileSystem.h"
#include "RegistryKey.h"
#include "RegistryRestore.h"
#include "TrackedRestore.h"
#include "UniqueHandle.h"

namespace {

constexpr int kRounds = 5;

struct Workload {
  std::string scratchPath;  // below HKEY_CURRENT_USER
  std::string launcherFolder;
  std::vector<ContentReg> records;
};

std::string Hex(const std::vector<unsigned char>& data) {
  std::string out;
  char byte[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", data[i]);
    out += byte;
  }
  return out;
}

std::string QuotedRegText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One line of a REGEDIT4 file for a value record, with the data the
// restore writes (REG_SZ already expanded).
std::string RegFileLine(const ContentReg& record) {
  const std::string name = record.ValueName.empty() ? "@" : QuotedRegText(record.ValueName);
  switch (record.ValueType) {
    case REG_SZ:
      return name + "=" + QuotedRegText(TextBeforeFirstZero(record.Data));
    case REG_DWORD: {
      char dword[16];
      std::snprintf(dword, sizeof dword, "%08lx",
                    static_cast<unsigned long>(record.Data[0] | (record.Data[1] << 8) |
                                               (record.Data[2] << 16) |
                                               (static_cast<unsigned long>(record.Data[3]) << 24)));
      return name + "=dword:" + dword;
    }
    case REG_BINARY:
      return name + "=hex:" + Hex(record.Data);
    default: {
      char type[16];
      std::snprintf(type, sizeof type, "hex(%lx):", static_cast<unsigned long>(record.ValueType));
      return name + "=" + type + Hex(record.Data);
    }
  }
}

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

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                           nullptr) &&
         written == bytes.size();
}

bool WritePackage(const Workload& work, const std::string& regFilePath) {
  const std::string registryFolder = work.launcherFolder + "KelpRegSystem32\\Registry";
  CreateDirectoryChain(registryFolder + "\\");
  std::size_t size = 4;
  for (const ContentReg& r : work.records) size += r.GetWriteSize();
  std::string image(size, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(&image[0]);
  const auto count = static_cast<std::uint32_t>(work.records.size());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(count >> (8 * i));
  std::size_t offset = 4;
  for (const ContentReg& r : work.records) {
    if (!r.Write(bytes + offset, size - offset)) return false;
    offset += r.GetWriteSize();
  }
  if (!WriteFileBytes(registryFolder + "\\KelpReg.fcr", image)) return false;

  // The same keys and values for the registry editor, data as restored.
  std::string folder = work.launcherFolder;
  folder.pop_back();
  std::string regText = "REGEDIT4\r\n";
  std::string currentKey;
  for (ContentReg record : work.records) {
    if (record.SubKey != currentKey) {
      currentKey = record.SubKey;
      regText += "\r\n[HKEY_CURRENT_USER\\" + currentKey + "]\r\n";
    }
    if (record.Kind != ContentKindValue) continue;
    if (record.ValueType == REG_SZ) {
      std::string text = TextBeforeFirstZero(record.Data);
      ExpandCIDir(text, folder);
      record.Data.assign(text.begin(), text.end());
    }
    regText += RegFileLine(record) + "\r\n";
  }
  return WriteFileBytes(regFilePath, regText);
}

double Seconds(LARGE_INTEGER start, LARGE_INTEGER end) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double TimeRestore(const Workload& work) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  RestoreRegistry(work.launcherFolder);
  QueryPerformanceCounter(&end);
  return Seconds(start, end);
}

double TimeRegeditImport(const std::string& regFilePath) {
  std::string commandLine = "regedit /s \"" + regFilePath + "\"";
  std::vector<char> writable(commandLine.begin(), commandLine.end());
  writable.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  UniqueKernelHandle processHandle(process.hProcess);
  UniqueKernelHandle threadHandle(process.hThread);
  WaitForSingleObject(processHandle.Get(), INFINITE);
  QueryPerformanceCounter(&end);
  return Seconds(start, end);
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The tracked launch's restore as Navolet runs it; the clean-up after it is
// not timed.
double TimeTrackedRestore(const Workload& work) {
  TrackedRestore restore(work.launcherFolder, TrackedRestoreOptions{true, false});
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  restore.Restore();
  QueryPerformanceCounter(&end);
  restore.Finish();
  return Seconds(start, end);
}

// The same create-key and set-value calls the restore makes, with nothing
// around them: one create per run of records of one key, and, when values
// is set, one set per value.
void WriteDirectly(const std::vector<ContentReg>& expanded, bool values) {
  HKEY key = nullptr;
  const std::string* keyPath = nullptr;
  for (const ContentReg& record : expanded) {
    if (keyPath == nullptr || *keyPath != record.SubKey) {
      if (key != nullptr) RegCloseKey(key);
      key = nullptr;
      keyPath = &record.SubKey;
      RegCreateKeyExA(HKEY_CURRENT_USER, record.SubKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS | kRegistryView, nullptr, &key, nullptr);
    }
    if (values && record.Kind == ContentKindValue && key != nullptr) {
      RegSetValueExA(key, record.ValueName.c_str(), 0, record.ValueType, record.Data.data(),
                     static_cast<DWORD>(record.Data.size()));
    }
  }
  if (key != nullptr) RegCloseKey(key);
}

// The calls any restore of these records must make, and nothing else: one
// create per run of records of one key, one set per value, with the data
// the restore writes (REG_SZ expanded).
double TimeFloor(const std::vector<ContentReg>& expanded) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  WriteDirectly(expanded, true);
  QueryPerformanceCounter(&end);
  return Seconds(start, end);
}

enum class Target { Fresh, ExistingKeys, ExistingValues };

// The machine before a round: nothing of the package, its keys (empty), or
// its keys and values as the restore would write them.
void PrepareTarget(const Workload& work, const std::vector<ContentReg>& expanded, Target target) {
  RegDeleteTreeA(HKEY_CURRENT_USER, work.scratchPath.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, work.scratchPath.c_str());
  if (target == Target::Fresh) return;
  WriteDirectly(expanded, target == Target::ExistingValues);
}

// Median of per-round ratios, floor and tracked restore interleaved.
double TrackedToFloor(const Workload& work, const std::vector<ContentReg>& expanded, Target target,
                      double& trackedMedian, double& floorMedian) {
  std::vector<double> ratios, tracked, floor;
  for (int round = 0; round < kRounds; ++round) {
    PrepareTarget(work, expanded, target);
    floor.push_back(TimeFloor(expanded));
    PrepareTarget(work, expanded, target);
    tracked.push_back(TimeTrackedRestore(work));
    ratios.push_back(tracked.back() / floor.back());
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, work.scratchPath.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, work.scratchPath.c_str());
  trackedMedian = Median(tracked);
  floorMedian = Median(floor);
  return Median(ratios);
}

}  // namespace

void PrintRestoreFigures(unsigned records) {
  Workload work;
  work.scratchPath = "Software\\QuillanRestoreBench-" + std::to_string(GetCurrentProcessId());
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  work.launcherFolder = std::string(temp) + "quillan-restore-bench-" +
                        std::to_string(GetCurrentProcessId()) + "\\";
  for (unsigned i = 0; i < records; ++i) work.records.push_back(MakeRecord(work, i, i / 10));
  const std::string regFilePath = work.launcherFolder + "same-keys.reg";
  if (!WritePackage(work, regFilePath)) {
    std::printf("restore_to_regedit error\n");
    return;
  }

  std::vector<double> restoreTimes;
  std::vector<double> regeditTimes;
  for (int round = 0; round < kRounds; ++round) {
    RegDeleteTreeA(HKEY_CURRENT_USER, work.scratchPath.c_str());
    restoreTimes.push_back(TimeRestore(work));
    RegDeleteTreeA(HKEY_CURRENT_USER, work.scratchPath.c_str());
    regeditTimes.push_back(TimeRegeditImport(regFilePath));
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, work.scratchPath.c_str());
  DeleteFileA(regFilePath.c_str());
  std::printf("restore_to_regedit %.3f\n", Median(restoreTimes) / Median(regeditTimes));
  std::fprintf(stderr, "restore %.3f s, regedit %.3f s\n", Median(restoreTimes), Median(regeditTimes));

  // The same records with the data the restore writes, for the floor and
  // for the prepared targets.
  std::string folder = work.launcherFolder;
  folder.pop_back();
  std::vector<ContentReg> expanded = work.records;
  for (ContentReg& record : expanded) {
    if (record.Kind != ContentKindValue || record.ValueType != REG_SZ) continue;
    std::string text = TextBeforeFirstZero(record.Data);
    ExpandCIDir(text, folder);
    record.Data.assign(text.begin(), text.end());
    record.Data.push_back(0);
  }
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
    const double ratio = TrackedToFloor(work, expanded, figure.target, tracked, floor);
    std::printf("%s %.3f\n", figure.name, ratio);
    std::fprintf(stderr, "%s: tracked restore %.3f s, floor %.3f s\n", figure.name, tracked, floor);
  }
  DeleteFileA((work.launcherFolder + "Navolet.log").c_str());
  DeleteFileA((work.launcherFolder + "KelpRegSystem32\\Registry\\KelpReg.fcr").c_str());
  RemoveDirectoryA((work.launcherFolder + "KelpRegSystem32\\Registry").c_str());
  RemoveDirectoryA((work.launcherFolder + "KelpRegSystem32").c_str());
  RemoveDirectoryA(work.launcherFolder.c_str());
}
