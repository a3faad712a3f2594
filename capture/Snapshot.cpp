#include "Snapshot.h"

#include <limits>
#include <stdexcept>
#include <functional>
#include <unordered_map>

namespace {

constexpr std::uint32_t kKindShift = 30;
constexpr std::uint32_t kLengthMask = (1u << kKindShift) - 1;
constexpr std::uint32_t kNoGroup = std::numeric_limits<std::uint32_t>::max();

// first's entries grouped by path text: a path that occurs under several
// ids (nothing keeps a snapshot from storing one twice) forms one group.
// Members keep snapshot order.
class FirstSnapshotGroups {
 public:
  explicit FirstSnapshotGroups(const Snapshot& first) {
    std::vector<std::uint32_t> groupOfPath(first.PathCount());
    for (Snapshot::PathId path = 0; path < first.PathCount(); ++path) {
      auto inserted =
          groupByText_.emplace(first.Path(path), static_cast<std::uint32_t>(groupByText_.size()));
      groupOfPath[path] = inserted.first->second;
    }
    // Counting sort of the entries by group.
    const std::size_t groups = groupByText_.size();
    start_.assign(groups + 1, 0);
    for (std::size_t entry = 0; entry < first.Size(); ++entry) {
      ++start_[groupOfPath[first.PathOf(entry)] + 1];
    }
    for (std::size_t group = 0; group < groups; ++group) start_[group + 1] += start_[group];
    members_.resize(first.Size());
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

// What remains of the groups whose order broke, as a multiset of (group,
// kind, name) with counts: open addressing in one array, since a node per
// entry costs a heap call each (slow under Wine) and a wide key may put
// 100,000 entries here.
class RemainingMembers {
 public:
  RemainingMembers(const Snapshot& first, const FirstSnapshotGroups& groups)
      : first_(first), groups_(groups) {}

  void Add(std::uint32_t group, std::size_t position) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t member = groups_.Member(position);
    const std::size_t hash = Hash(group, first_.Kind(member), first_.Name(member));
    Slot& slot = Find(hash, group, first_.Kind(member), first_.Name(member));
    if (slot.position == kEmpty) {
      slot.hash = hash;
      slot.position = static_cast<std::uint32_t>(position);
      slot.group = group;
      ++used_;
    }
    ++slot.count;
  }

  // Uses up one equal member; false when none is left.
  bool Take(std::uint32_t group, EntryKind kind, std::string_view name) {
    if (slots_.empty()) return false;
    Slot& slot = Find(Hash(group, kind, name), group, kind, name);
    if (slot.position == kEmpty || slot.count == 0) return false;
    --slot.count;
    return true;
  }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t position = kEmpty;
    std::uint32_t group = 0;
    std::uint32_t count = 0;
  };

  static std::size_t Hash(std::uint32_t group, EntryKind kind, std::string_view name) {
    std::size_t hash = std::hash<std::string_view>()(name);
    hash ^= (static_cast<std::size_t>(group) << 2 | static_cast<std::size_t>(kind)) +
            0x9e3779b9u + (hash << 6) + (hash >> 2);
    return hash;
  }

  // The slot holding the entry, or the empty slot where it belongs.
  Slot& Find(std::size_t hash, std::uint32_t group, EntryKind kind, std::string_view name) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
      Slot& slot = slots_[index];
      if (slot.position == kEmpty) return slot;
      if (slot.hash == hash && slot.group == group) {
        const std::size_t member = groups_.Member(slot.position);
        if (first_.Kind(member) == kind && first_.Name(member) == name) return slot;
      }
    }
  }

  void Grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.position == kEmpty) continue;
      std::size_t index = slot.hash & mask;
      while (slots_[index].position != kEmpty) index = (index + 1) & mask;
      slots_[index] = slot;
    }
  }

  const Snapshot& first_;
  const FirstSnapshotGroups& groups_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// True when path is folder or lies below it. A path that starts with
// folder's bytes starts with its characters too, so the byte after them
// begins a character: a backslash there is a separator.
bool IsSameOrBelow(std::string_view path, std::string_view folder) {
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '\\');
}

// Drops from added every entry of second that lies in an unlisted key or
// folder. Each path is tested once; most added entries share a few paths.
void DropEntriesInUnlisted(const Snapshot& second, const std::vector<std::string>& unlisted,
                           std::vector<std::size_t>& added) {
  enum : std::uint8_t { kUntested, kInside, kOutside };
  std::vector<std::uint8_t> pathState(second.PathCount(), kUntested);
  std::size_t kept = 0;
  for (std::size_t entry : added) {
    std::uint8_t& state = pathState[second.PathOf(entry)];
    if (state == kUntested) {
      state = kOutside;
      const std::string_view path = second.Path(second.PathOf(entry));
      for (const std::string& folder : unlisted) {
        if (IsSameOrBelow(path, folder)) {
          state = kInside;
          break;
        }
      }
    }
    if (state == kOutside) added[kept++] = entry;
  }
  added.resize(kept);
}

}  // namespace

std::uint32_t Snapshot::AppendText(std::string_view text) {
  if (text.size() > kLengthMask ||
      text.size() > std::numeric_limits<std::uint32_t>::max() - text_.size()) {
    throw std::length_error("snapshot arena full");
  }
  const auto offset = static_cast<std::uint32_t>(text_.size());
  text_.append(text.data(), text.size());
  return offset;
}

Snapshot::PathId Snapshot::AddPath(std::string_view path) {
  const std::uint32_t offset = AppendText(path);
  paths_.push_back(PathSpan{offset, static_cast<std::uint32_t>(path.size())});
  return static_cast<PathId>(paths_.size() - 1);
}

void Snapshot::AddEntry(EntryKind kind, PathId path, std::string_view name) {
  const std::uint32_t offset = AppendText(name);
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
  return sizeof(*this) + entries_.capacity() * sizeof(Entry) +
         paths_.capacity() * sizeof(PathSpan) + text_.capacity();
}

std::vector<std::size_t> FindAddedEntries(const Snapshot& first, const Snapshot& second,
                                          const std::vector<std::string>& unlistedInFirst) {
  const FirstSnapshotGroups groups(first);

  // Per group: matched in order up to its cursor; once the order breaks,
  // what remains of a small group is searched linearly (at most
  // kLinearGroup members, each used once), and a larger one goes into
  // `remaining` with its counts. Most groups (keys, folders) hold a handful
  // of entries, so a hash node per entry would cost more than the search.
  enum class Mode : std::uint8_t { InOrder, Linear, Hashed };
  constexpr std::size_t kLinearGroup = 32;
  std::vector<std::size_t> cursor(groups.GroupCount());
  for (std::uint32_t group = 0; group < groups.GroupCount(); ++group) {
    cursor[group] = groups.Begin(group);
  }
  std::vector<Mode> mode(groups.GroupCount(), Mode::InOrder);
  std::vector<bool> used;  // by member position, for linear groups
  RemainingMembers remaining(first, groups);

  std::vector<std::uint32_t> groupOfSecondPath(second.PathCount());
  for (Snapshot::PathId path = 0; path < second.PathCount(); ++path) {
    groupOfSecondPath[path] = groups.GroupOf(second.Path(path));
  }

  auto sameEntry = [&](std::size_t member, EntryKind kind, std::string_view name) {
    return first.Kind(member) == kind && first.Name(member) == name;
  };

  std::vector<std::size_t> added;
  for (std::size_t entry = 0; entry < second.Size(); ++entry) {
    const std::uint32_t group = groupOfSecondPath[second.PathOf(entry)];
    if (group == kNoGroup) {
      added.push_back(entry);
      continue;
    }
    const EntryKind kind = second.Kind(entry);
    const std::string_view name = second.Name(entry);
    std::size_t& next = cursor[group];
    const std::size_t end = groups.End(group);
    if (mode[group] == Mode::InOrder) {
      if (next < end && sameEntry(groups.Member(next), kind, name)) {
        ++next;
        continue;
      }
      if (end - next <= kLinearGroup) {
        if (used.empty()) used.assign(first.Size(), false);
        mode[group] = Mode::Linear;
      } else {
        for (std::size_t position = next; position < end; ++position) remaining.Add(group, position);
        mode[group] = Mode::Hashed;
      }
    }
    bool matched = false;
    if (mode[group] == Mode::Linear) {
      for (std::size_t position = next; position < end && !matched; ++position) {
        if (!used[position] && sameEntry(groups.Member(position), kind, name)) {
          used[position] = true;
          matched = true;
        }
      }
    } else {
      matched = remaining.Take(group, kind, name);
    }
    if (!matched) added.push_back(entry);
  }
  if (!unlistedInFirst.empty()) DropEntriesInUnlisted(second, unlistedInFirst, added);
  return added;
}
