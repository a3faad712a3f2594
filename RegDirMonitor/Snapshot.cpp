/*
 * Stores a folder listing compactly and finds the entries that one listing adds to another. A
 * Snapshot keeps every path and name as an offset and length into one shared text arena. Each
 * entry packs its name length into the low 30 bits and its kind into the top two. FindAddedEntries
 * groups the first snapshot's entries by path text. Each group of the second snapshot is matched
 * in order while the names line up, and by counted content once they stop lining up. It returns
 * the second snapshot's indices, in its order, of entries with no partner.
 */
#include "Snapshot.h"

#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr std::uint32_t kKindShift = 30;
// 30 bits of length: a name or path longer than kLengthMask bytes cannot be packed, and AppendText
// refuses it.
constexpr std::uint32_t kLengthMask = (1u << kKindShift) - 1;
// Marks a path of the second snapshot whose text occurs nowhere in the first, so each entry under
// it counts as added.
constexpr std::uint32_t kNoGroup = std::numeric_limits<std::uint32_t>::max();

// An entry as the difference sees it inside one path group.
struct GroupedName {
  std::uint32_t group;
  EntryKind kind;
  std::string_view name;

  bool operator==(const GroupedName& other) const {
    return group == other.group && kind == other.kind && name == other.name;
  }
};

struct GroupedNameHash {
  std::size_t operator()(const GroupedName& key) const {
    // Folds group and kind into the name's hash, so equal names in different groups or of
    // different kinds tend to land apart.
    std::size_t hash = std::hash<std::string_view>()(key.name);
    hash ^= (static_cast<std::size_t>(key.group) << 2 | static_cast<std::size_t>(key.kind)) +
            0x9e3779b9u + (hash << 6) + (hash >> 2);
    return hash;
  }
};

// first's entries grouped by path text: a path that occurs under several
// ids (possible when the system code page maps two names to one text)
// forms one group. Members keep snapshot order.
class FirstSnapshotGroups {
 public:
  // The map keys view first's arena, so first must outlive this object and must not change while
  // it exists.
  explicit FirstSnapshotGroups(const Snapshot& first) {
    std::vector<std::uint32_t> groupOfPath(first.PathCount());
    for (Snapshot::PathId path = 0; path < first.PathCount(); ++path) {
      // Repeated path text keeps the group it got first, and groups are numbered in order of first
      // appearance.
      auto inserted =
          groupByText_.emplace(first.Path(path), static_cast<std::uint32_t>(groupByText_.size()));
      groupOfPath[path] = inserted.first->second;
    }
    // Counting sort of the entries by group.
    const std::size_t groups = groupByText_.size();
    // Counts go one slot ahead, so the prefix sum turns them into starts. With counts 2 and 3,
    // start_ goes [0,2,3] then [0,2,5], and group 1 occupies positions 2 to 4.
    start_.assign(groups + 1, 0);
    for (std::size_t entry = 0; entry < first.Size(); ++entry) {
      ++start_[groupOfPath[first.PathOf(entry)] + 1];
    }
    for (std::size_t group = 0; group < groups; ++group) start_[group + 1] += start_[group];
    members_.resize(first.Size());
    // One write cursor per group, starting at that group's start. Entries placed in snapshot order
    // keep that order inside their group.
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t entry = 0; entry < first.Size(); ++entry) {
      members_[fill[groupOfPath[first.PathOf(entry)]]++] = static_cast<std::uint32_t>(entry);
    }
  }

  std::uint32_t GroupOf(std::string_view pathText) const {
    auto found = groupByText_.find(pathText);
    return found == groupByText_.end() ? kNoGroup : found->second;
  }
  std::size_t GroupCount() const { return groupByText_.size(); }
  std::size_t Begin(std::uint32_t group) const { return start_[group]; }
  std::size_t End(std::uint32_t group) const { return start_[group + 1]; }
  std::size_t Member(std::size_t position) const { return members_[position]; }

 private:
  std::unordered_map<std::string_view, std::uint32_t> groupByText_;
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> members_;
};

}  // namespace

std::uint32_t Snapshot::AppendText(std::string_view text) {
  // Both limits keep offsets and lengths within 32 bits. The thrown length_error is caught, like
  // bad_alloc, by the std::exception handlers of the walk and the compare.
  if (text.size() > kLengthMask ||
      text_.size() + text.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("snapshot arena full");
  }
  const auto offset = static_cast<std::uint32_t>(text_.size());
  text_.append(text.data(), text.size());
  return offset;
}

Snapshot::PathId Snapshot::AddPath(std::string_view path) {
  const std::uint32_t offset = AppendText(path);
  paths_.push_back(PathSpan{offset, static_cast<std::uint32_t>(path.size())});
  // Path ids are simply the index of the path's span, handed out in call order.
  return static_cast<PathId>(paths_.size() - 1);
}

void Snapshot::AddEntry(EntryKind kind, PathId path, std::string_view name) {
  const std::uint32_t offset = AppendText(name);
  // Name length in the low 30 bits, kind from bit 30 up.
  entries_.push_back(Entry{offset, path,
                           static_cast<std::uint32_t>(name.size()) |
                               static_cast<std::uint32_t>(kind) << kKindShift});
}

EntryKind Snapshot::Kind(std::size_t entry) const {
  return static_cast<EntryKind>(entries_[entry].nameLengthAndKind >> kKindShift);
}

std::string_view Snapshot::Path(PathId path) const {
  const PathSpan& span = paths_[path];
  return std::string_view(text_.data() + span.offset, span.length);
}

std::string_view Snapshot::Name(std::size_t entry) const {
  const Entry& e = entries_[entry];
  return std::string_view(text_.data() + e.nameOffset, e.nameLengthAndKind & kLengthMask);
}

// Swapping with empty containers frees their memory, which clear alone would keep.
void Snapshot::Clear() {
  std::vector<Entry>().swap(entries_);
  std::vector<PathSpan>().swap(paths_);
  std::string().swap(text_);
}

void Snapshot::ShrinkToFit() {
  entries_.shrink_to_fit();
  paths_.shrink_to_fit();
  text_.shrink_to_fit();
}

std::size_t Snapshot::MemoryBytes() const {
  // Counts capacities, not sizes, so the figure is the memory held rather than the memory used.
  return sizeof(*this) + entries_.capacity() * sizeof(Entry) +
         paths_.capacity() * sizeof(PathSpan) + text_.capacity();
}

std::vector<std::size_t> FindAddedEntries(const Snapshot& first, const Snapshot& second) {
  const FirstSnapshotGroups groups(first);

  // Per group: how far it has been matched in order, or that it has broken
  // order and its remaining members wait in `remaining` with their counts.
  std::vector<std::size_t> cursor(groups.GroupCount());
  for (std::uint32_t group = 0; group < groups.GroupCount(); ++group) {
    cursor[group] = groups.Begin(group);
  }
  // Once a group's flag is set, its cursor is no longer used: all later matches in that group go
  // through remaining.
  std::vector<bool> hashed(groups.GroupCount(), false);
  std::unordered_map<GroupedName, std::uint32_t, GroupedNameHash> remaining;

  std::vector<std::uint32_t> groupOfSecondPath(second.PathCount());
  for (Snapshot::PathId path = 0; path < second.PathCount(); ++path) {
    groupOfSecondPath[path] = groups.GroupOf(second.Path(path));
  }

  std::vector<std::size_t> added;
  // Example: first lists a,b,c in one folder and second lists a,c,b,d. a matches at the cursor. c
  // breaks order, so b and c are counted into remaining. c and b then consume those counts, and d
  // finds none and is added.
  for (std::size_t entry = 0; entry < second.Size(); ++entry) {
    const std::uint32_t group = groupOfSecondPath[second.PathOf(entry)];
    if (group == kNoGroup) {
      added.push_back(entry);
      continue;
    }
    const EntryKind kind = second.Kind(entry);
    const std::string_view name = second.Name(entry);
    if (!hashed[group]) {
      std::size_t& next = cursor[group];
      if (next < groups.End(group)) {
        const std::size_t candidate = groups.Member(next);
        if (first.Kind(candidate) == kind && first.Name(candidate) == name) {
          ++next;
          continue;
        }
      }
      // Order broken: the rest of this group is matched by content from now on.
      for (std::size_t position = next; position < groups.End(group); ++position) {
        const std::size_t member = groups.Member(position);
        ++remaining[GroupedName{group, first.Kind(member), first.Name(member)}];
      }
      hashed[group] = true;
    }
    auto found = remaining.find(GroupedName{group, kind, name});
    // A count already at zero means every copy in first is taken, so a further duplicate in second
    // is reported as added.
    if (found != remaining.end() && found->second > 0) {
      --found->second;
    } else {
      added.push_back(entry);
    }
  }
  return added;
}
