/*
 * Joins backslash paths and tests whether a path is inside a folder. It relies on the mbcs helpers
 * so that every trim and cut lands on a character boundary.
 */
#include "PathJoin.h"

#include "MbcsText.h"

std::string CombinePath(const std::string& folder, const std::string& name) {
  std::string head = folder;
  mbcs::TrimWhiteSpace(head);
  mbcs::TrimTrailingBackslashes(head);
  std::string tail = name;
  mbcs::TrimWhiteSpace(tail);
  mbcs::TrimLeadingBackslashes(tail);
  return head + '\\' + tail;
}

std::string AppendPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string joined = folder;
  std::size_t last = mbcs::FindLastBackslash(folder);
  // "C:\A" and "x" give "C:\A\x". "C:\" and "\x" give "C:\x", because a folder that ends in a
  // backslash gets none added and the name's first backslash is dropped.
  if (last == std::string::npos || last + 1 != folder.size()) joined += '\\';
  if (!name.empty() && name[0] == '\\') {
    joined.append(name, 1, std::string::npos);
  } else {
    joined += name;
  }
  return joined;
}

std::string TrimmedFolder(std::string folder) {
  mbcs::TrimWhiteSpace(folder);
  mbcs::TrimTrailingBackslashes(folder);
  return folder;
}

bool IsSameOrInsideFolder(const std::string& path, const std::string& folder) {
  if (folder.empty() || folder.size() > path.size()) return false;
  // A separator must follow folder's length, so "C:\Game" does not hold "C:\Games".
  if (path.size() > folder.size() && path[folder.size()] != '\\') return false;
  // A cut inside a double-byte character would compare half of it.
  if (mbcs::WholeCharPrefixLength(path, folder.size()) != folder.size()) return false;
  // The comparison folds Latin letters only, so other characters must match exactly.
  return mbcs::CompareNoCase(path.substr(0, folder.size()), folder) == 0;
}
