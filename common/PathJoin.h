// Path joins shared by the builder, the launcher and the log. Portable.
#pragma once

#include <string>

// folder (white space off both ends, then every trailing backslash off),
// one backslash, then name (white space off both ends, then every leading
// backslash off). An empty name gives the folder with one trailing
// backslash. All trims step over double-byte characters.
std::string CombinePath(const std::string& folder, const std::string& name);

// name unchanged when folder is empty; otherwise folder, a backslash unless
// the folder already ends in one (a real backslash, not a trail byte),
// then name without its first backslash (at most one is skipped).
std::string AppendPath(const std::string& folder, const std::string& name);

// folder with white space off both ends, then every trailing backslash
// off (stepping over double-byte characters): a folder as paths below it
// are formed and compared.
std::string TrimmedFolder(std::string folder);

// True when path is folder itself or lies below it: the same names, any
// Latin letter case, and a backslash (a real one, not a trail byte) after
// folder's last name. Both without trailing backslashes; an empty folder
// holds nothing.
bool IsSameOrInsideFolder(const std::string& path, const std::string& folder);
