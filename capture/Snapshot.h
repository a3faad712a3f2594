// One snapshot of a registry or folder tree, and the difference of two.
// Portable: no windows.h.
//
// A snapshot is a list of entries in the order the walk found them. Each
// entry is a kind, the key or folder it was found in, and a name. The key
// and folder paths are stored once each, the names in one byte arena, so an
// entry costs 12 bytes plus its name: a snapshot of the machine's software
// key holds hundreds of thousands of entries, and a list of whole texts
// would cost several times more. Keeping the parts apart also keeps
// a value name that holds backslashes whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class EntryKind : std::uint8_t {
  Key = 0,    // a subkey: Path is its parent key, Name its own name
  Value = 1,  // a value: Path is the key that holds it, Name the value's name
  File = 2,   // a file: Path is its folder, Name the file's name
  Folder = 3, // a folder an exclusion rule kept the walk out of: Path is
              // its parent, Name its own name (a key that is not entered
              // stays an ordinary Key entry: keys are entries anyway)
};

class Snapshot {
 public:
  using PathId = std::uint32_t;

  // Stores a key or folder path and returns its id for AddEntry. Throws
  // std::length_error when the arena would pass 4 GB (offsets are 32-bit;
  // a 32-bit process runs out of memory long before).
  PathId AddPath(std::string_view path);
  void AddEntry(EntryKind kind, PathId path, std::string_view name);

  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  std::size_t PathCount() const { return paths_.size(); }

  EntryKind Kind(std::size_t entry) const;
  PathId PathOf(std::size_t entry) const { return entries_[entry].path; }
  std::string_view Path(PathId path) const;
  std::string_view Name(std::size_t entry) const;

  // Frees the memory, not only the contents.
  void Clear();
  // Gives back the spare capacity of the growing arrays once a walk ends.
  void ShrinkToFit();
  // Bytes the snapshot holds on the heap (capacities, not sizes).
  std::size_t MemoryBytes() const;

 private:
  struct Entry {
    std::uint32_t nameOffset;
    std::uint32_t path;
    std::uint32_t nameLengthAndKind;  // kind in the top two bits
  };
  struct PathSpan {
    std::uint32_t offset;
    std::uint32_t length;
  };

  std::uint32_t AppendText(std::string_view text);

  std::vector<Entry> entries_;
  std::vector<PathSpan> paths_;
  std::string text_;  // every path and name, back to back
};

// The entries of second that first does not hold, as indexes into second,
// in second's order. Entries are equal when kind, path text and name match
// exactly (case-sensitive bytes). Duplicates count: an entry that second
// holds twice and first once is reported once. An entry that only moved is
// not reported.
//
// unlistedInFirst names the keys or folders (path texts as the snapshots
// hold them) that the first walk could not list: what it would have found
// there is unknown, so no entry of second whose path is one of them or
// lies below one is reported.
//
// Time is linear in the two sizes: the entries are grouped by path, each
// group is matched in order, and only a group whose order breaks is matched
// by content against what remains of it in first (a short scan for a small
// group, a hash for a large one).
std::vector<std::size_t> FindAddedEntries(const Snapshot& first, const Snapshot& second,
                                          const std::vector<std::string>& unlistedInFirst = {});
