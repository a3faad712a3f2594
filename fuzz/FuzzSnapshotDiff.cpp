// The snapshot difference on arbitrary snapshots. The input holds two
// snapshots separated by the first zero byte; each is lines of
// "<kind byte><path>|<name>". The first snapshot stores each path text
// once, the second once per entry, so equal texts under different path ids
// must still match.
//   - The result lists indexes of the second snapshot, rising, no repeats.
//   - For every distinct entry (kind, path text, name), the number reported
//     is how many more times the second snapshot holds it than the first:
//     a moved entry is not new, a duplicate beyond the first's count is.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzCheck.h"
#include "Snapshot.h"

namespace {

using EntryText = std::tuple<int, std::string, std::string>;

std::vector<EntryText> ParseLines(const std::string& text) {
  std::vector<EntryText> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const int kind = static_cast<unsigned char>(line[0]) % 3;
    const std::size_t bar = line.find('|', 1);
    const std::string path = line.substr(1, bar == std::string::npos ? std::string::npos : bar - 1);
    const std::string name = bar == std::string::npos ? std::string() : line.substr(bar + 1);
    entries.emplace_back(kind, path, name);
  }
  return entries;
}

Snapshot Build(const std::vector<EntryText>& entries, bool sharePaths) {
  Snapshot snapshot;
  std::map<std::string, Snapshot::PathId> ids;
  for (const EntryText& e : entries) {
    const std::string& path = std::get<1>(e);
    Snapshot::PathId id;
    auto known = ids.find(path);
    if (sharePaths && known != ids.end()) {
      id = known->second;
    } else {
      id = snapshot.AddPath(path);
      ids[path] = id;
    }
    snapshot.AddEntry(static_cast<EntryKind>(std::get<0>(e)), id, std::get<2>(e));
  }
  return snapshot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::vector<EntryText> first = ParseLines(input.substr(0, split));
  const std::vector<EntryText> second =
      split == std::string::npos ? std::vector<EntryText>() : ParseLines(input.substr(split + 1));
  const Snapshot firstSnapshot = Build(first, true);
  const Snapshot secondSnapshot = Build(second, false);
  Require(secondSnapshot.Size() == second.size(), "every entry is stored");
  for (std::size_t i = 0; i < second.size(); ++i) {
    Require(std::string(secondSnapshot.Name(i)) == std::get<2>(second[i]) &&
                std::string(secondSnapshot.Path(secondSnapshot.PathOf(i))) == std::get<1>(second[i]) &&
                static_cast<int>(secondSnapshot.Kind(i)) == std::get<0>(second[i]),
            "an entry reads back as stored");
  }

  const std::vector<std::size_t> added = FindAddedEntries(firstSnapshot, secondSnapshot);
  std::map<EntryText, long> surplus;
  for (const EntryText& e : second) ++surplus[e];
  for (const EntryText& e : first) --surplus[e];
  std::map<EntryText, long> reported;
  for (std::size_t i = 0; i < added.size(); ++i) {
    Require(added[i] < second.size(), "a reported index lies in the second snapshot");
    Require(i == 0 || added[i] > added[i - 1], "reported indexes rise without repeats");
    ++reported[second[added[i]]];
  }
  for (const auto& [entry, count] : surplus) {
    const long expected = count > 0 ? count : 0;
    const auto found = reported.find(entry);
    Require((found == reported.end() ? 0 : found->second) == expected,
            "each entry is reported as often as the second snapshot holds it more than the first");
  }
  return 0;
}
