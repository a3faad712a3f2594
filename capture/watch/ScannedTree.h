// What a walk keeps beside its snapshot about each key or folder it
// listed, so that the next walk of the same tree can take over, unlisted,
// whatever did not change since. Portable: no windows.h.
//
// One node per key or folder, in the order the walk entered them (a node
// is followed at once by the nodes below it). Because a walk appends a
// key's or folder's whole content at one place, the entries of a node and
// of everything below it form one range of the snapshot; the node's own
// entries are those of that range outside its children's ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Snapshot.h"

struct ScannedNode {
  // The key's or folder's last-write time as the walk read it before
  // listing it (FILETIME as one number), or 0 when the next walk must list
  // it whatever its time says: the time could not be read or is too close
  // to the walk, the listing failed in part, or (folders) links are near.
  std::uint64_t LastWrite = 0;
  std::uint32_t Path = 0;         // Snapshot::PathId of the key or folder
  std::uint32_t FirstEntry = 0;   // its entries and those below it:
  std::uint32_t EndEntry = 0;     // [FirstEntry, EndEntry) of the snapshot
  std::uint32_t Descendants = 0;  // nodes below it, which follow it
};

class ScannedTree {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  std::uint32_t Begin(std::uint32_t path, std::size_t firstEntry) {
    ScannedNode node;
    node.Path = path;
    node.FirstEntry = static_cast<std::uint32_t>(firstEntry);
    nodes_.push_back(node);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }
  void End(std::uint32_t node, std::size_t endEntry, std::uint64_t lastWrite) {
    ScannedNode& done = nodes_[node];
    done.EndEntry = static_cast<std::uint32_t>(endEntry);
    done.Descendants = static_cast<std::uint32_t>(nodes_.size() - node - 1);
    done.LastWrite = lastWrite;
  }

  std::size_t Size() const { return nodes_.size(); }
  bool Empty() const { return nodes_.empty(); }
  const ScannedNode& operator[](std::uint32_t node) const { return nodes_[node]; }
  // The node after node and everything below it: its next sibling, or the
  // end of its parent's children.
  std::uint32_t After(std::uint32_t node) const { return node + 1 + nodes_[node].Descendants; }

  // The node below parent (a node of this tree, whose snapshot is list)
  // for the key or folder name right below it, whose path is parent's
  // path (parentLength bytes), a backslash and name; kNone when there is
  // none. cursor starts at parent + 1 and carries on from one call to the
  // next: a walk meets the children in the order the first walk did, so
  // the next one is nearly always it.
  std::uint32_t FindChild(const Snapshot& list, std::uint32_t parent, std::uint32_t& cursor,
                          std::size_t parentLength, std::string_view name) const {
    const std::uint32_t end = After(parent);
    for (int pass = 0; pass < 2; ++pass) {
      for (std::uint32_t child = cursor; child < end; child = After(child)) {
        const std::string_view path = list.Path(nodes_[child].Path);
        if (path.size() == parentLength + 1 + name.size() &&
            path.compare(parentLength + 1, name.size(), name) == 0) {
          cursor = After(child);
          return child;
        }
      }
      cursor = parent + 1;
    }
    return kNone;
  }

  void Clear() { std::vector<ScannedNode>().swap(nodes_); }
  void ShrinkToFit() { nodes_.shrink_to_fit(); }
  std::size_t MemoryBytes() const { return nodes_.capacity() * sizeof(ScannedNode); }

 private:
  std::vector<ScannedNode> nodes_;
};

// What the second walk of a tree may take over from the first (both set,
// or both null for a walk that lists everything), and what it keeps of its
// own for a walk after it.
struct RescanBasis {
  const Snapshot* List = nullptr;
  const ScannedTree* Tree = nullptr;
  bool Usable() const { return List != nullptr && Tree != nullptr && !Tree->Empty(); }
};

// Two seconds in FILETIME units.
constexpr std::uint64_t kDefaultQuietTime = 20000000;

// A walk's part in taking over: where it records its nodes (null: none),
// what it may take over, and how many keys or folders it took over
// unlisted.
//
// A time is trusted only when it lies QuietTime or more before the walk
// began. Windows stamps keys and folders with the system time, which moves
// in clock ticks (about 15.6 ms; Linux under Wine stamps folders with its
// coarse clock): something written just before the first walk read a time
// and again just after it could leave the same stamp, and the second walk
// would take over a listing that is out of date. Anything written since
// the first walk began gets a stamp at or after that start, so it always
// differs from a time that lies a quiet time before it.
struct RescanWalk {
  ScannedTree* Record = nullptr;
  RescanBasis Basis;
  std::uint64_t QuietTime = kDefaultQuietTime;
  // Set by the walk from its start and QuietTime.
  std::uint64_t TrustedBefore = 0;
  std::size_t Skipped = 0;
};
