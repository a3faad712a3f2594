#include "RelocationBenchmark.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "BenchmarkFigures.h"
#include "FileSystem.h"
#include "RelocatedFiles.h"
#include "UniqueHandle.h"
#include "WideText.h"

namespace {

// One file in this many is a settings file that names the install
// directory; the rest are program files and data, binary from their first
// bytes as executables and archives are: libraries (.dll) and, one in
// four, data files (.dat) whose name tells nothing.
constexpr unsigned kTextEvery = 100;
// One file in this many is binary data whose name tells nothing (.dat).
constexpr unsigned kDataEvery = 4;

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  UniqueFile file(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  if (file) WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// files files in 50 folders, binaryBytes each for the binary ones.
void BuildInstallDirectory(const std::string& root, unsigned files, std::size_t binaryBytes) {
  CreateDirectoryW(Wide(root).c_str(), nullptr);
  std::vector<unsigned char> binary(binaryBytes);
  for (std::size_t at = 0; at < binary.size(); ++at) binary[at] = static_cast<unsigned char>(at * 131 + at / 7);
  const unsigned char header[] = {'M', 'Z', 0x90, 0, 3, 0, 0, 0};
  std::copy(std::begin(header), std::end(header), binary.begin());
  const std::string settings = "[Paths]\r\nDataDir=" + root + "\\data\r\nCache=" + root + "\\cache\r\n";
  for (unsigned index = 0; index < files; ++index) {
    char name[64];
    std::snprintf(name, sizeof name, "\\folder%02u", index % 50);
    const std::string folder = root + name;
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    if (index % kTextEvery == 0) {
      std::snprintf(name, sizeof name, "\\settings%05u.ini", index);
      WriteBytes(folder + name, std::vector<unsigned char>(settings.begin(), settings.end()));
    } else {
      // Most are libraries, known by their names; data files of no
      // telling name are opened and settled by their first bytes.
      std::snprintf(name, sizeof name, index % kDataEvery == 1 ? "\\data%05u.dat" : "\\library%05u.dll", index);
      binary[8] = static_cast<unsigned char>(index);
      WriteBytes(folder + name, binary);
    }
  }
}

// The floor: every file below folder opened, read whole and closed, the
// same walk's calls around it.
std::size_t ReadEveryFile(const std::wstring& folder, std::vector<unsigned char>& buffer) {
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, 0));
  if (!find) return 0;
  std::size_t bytes = 0;
  do {
    if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
    const std::wstring path = folder + L"\\" + found.cFileName;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      bytes += ReadEveryFile(path, buffer);
      continue;
    }
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) continue;
    buffer.resize(found.nFileSizeLow);
    DWORD read = 0;
    if (!buffer.empty()) ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
    bytes += read;
  } while (FindNextFileW(find.Get(), &found));
  return bytes;
}

}  // namespace

void MeasureFileRelocationScan(const CaptureBenchmarkOptions& options, const std::string& root) {
  const Clock::time_point buildStart = Clock::now();
  const std::size_t binaryBytes =
      static_cast<std::size_t>(options.relocationMegabytes) * 1024 * 1024 / options.relocationFiles;
  BuildInstallDirectory(root, options.relocationFiles, binaryBytes);
  const double buildSeconds = MillisecondsSince(buildStart) / 1000;
  const std::vector<FolderSpelling> spellings = SpellingsOf(root, GetShortPath(root));
  const auto skip = [](const std::string& relative, const FoundFile*) { return IsLeftOutOfFileScan(relative); };

  std::vector<double> ratios, scans, reads;
  std::size_t found = 0, bytes = 0;
  std::vector<unsigned char> buffer;
  for (unsigned round = 0; round < options.rounds; ++round) {
    Clock::time_point start = Clock::now();
    bytes = ReadEveryFile(Wide(root), buffer);
    const double read = MillisecondsSince(start);
    start = Clock::now();
    found = FindTextFilesNaming(root, spellings, skip).size();
    const double scan = MillisecondsSince(start);
    reads.push_back(read);
    scans.push_back(scan);
    ratios.push_back(scan / read);
    std::fprintf(stderr, "relocation scan round %u: scan %.1f ms, read %.1f ms\n", round + 1, scan, read);
  }
  PrintFigure("files.relocation_scan_to_read", Median(ratios));
  PrintFigure("files.relocation_scan_ms", Median(scans));
  PrintFigure("files.relocation_read_ms", Median(reads));
  PrintFigure("files.relocation_files", options.relocationFiles);
  PrintFigure("files.relocation_megabytes", static_cast<double>(bytes) / (1024 * 1024));
  PrintFigure("files.relocation_found", static_cast<double>(found));
  PrintFigure("files.relocation_build_seconds", buildSeconds);
}
