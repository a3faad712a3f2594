// File-system helpers. Paths are UTF-8; every call goes through the W
// functions with WidePath, so paths longer than MAX_PATH work as well.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Creates, for every real backslash of path from the first to the last,
// the folder named by the text before it, when missing. The part after the
// last backslash is never created. Failures are ignored.
void CreateDirectoryChain(const std::string& path);

// The topmost folder between root and the folder of path (both included)
// that is missing; empty when all of them are there. Anything in the way,
// a file included, counts as there: a copy into it fails then, and no
// caller takes a folder for one it made.
std::string FirstMissingFolder(const std::string& root, const std::string& path);

// Full path of the running executable, however long; empty when it cannot
// be had.
std::string GetModulePath();

// The Windows system folder as GetSystemDirectoryW reports it: for a
// 32-bit program on 64-bit Windows that is the 32-bit folder (SysWOW64)
// under the name System32.
std::string GetSystemFolder();

// The system folder of the running Windows' own bitness: System32 as a
// 64-bit program sees it. A 32-bit program on 64-bit Windows reaches it as
// %windir%\Sysnative, which the file-system redirection leaves alone (so
// no redirection has to be switched off around the walk and the copies).
// Elsewhere the same as GetSystemFolder.
std::string GetNativeSystemFolder();

// The 32-bit system folder of 64-bit Windows (GetSystemWow64DirectoryW,
// normally SysWOW64); empty on 32-bit Windows, which has only one.
std::string GetWow64SystemFolder();

// True when this program runs on 64-bit Windows, whatever its own bitness.
bool IsWindows64Bit();

bool PathExists(const std::string& path);     // file or folder
bool IsDirectory(const std::string& path);

// The 8.3 spelling of an existing path as the system gives it (each long
// name replaced by its short alias); empty when the path does not exist or
// the volume keeps no short names.
std::string GetShortPath(const std::string& path);
// The long spelling of an existing path (each 8.3 alias replaced by its
// name); empty when the path does not exist.
std::string GetLongPath(const std::string& path);

// Calls visit with the full path of every file below folder, depth first.
// Junctions and links are passed over with everything below them.
void ForEachFileBelow(const std::string& folder, const std::function<void(const std::string& path)>& visit);

// FILETIME as one number (100 ns since 1601), as walks and scans keep
// times; and the system's time now in that form.
unsigned long long FileTimeValue(const FILETIME& time);
unsigned long long FileTimeNow();

// A file a walk found, with what its folder's listing says of it.
struct FoundFile {
  std::string Path;
  unsigned long long Size = 0;
  unsigned long long LastWriteTime = 0;  // FILETIME as one number (100 ns since 1601)
};
// The same walk, entering only the folders enter accepts (full paths).
using FolderFilter = std::function<bool(const std::string& folder)>;
void ForEachFileBelow(const std::string& folder, const FolderFilter& enter,
                      const std::function<void(const FoundFile& file)>& visit);

// Deletes folder with everything below it, deepest first. remove deletes
// one entry (a file, or a folder once its contents have had their turn; a
// junction or link is removed itself, never what it points at) and says
// whether it is gone; without it, read-only files lose that
// attribute and are deleted. True when the folder is gone.
using TreeEntryRemover = std::function<bool(const std::string& path, bool isFolder)>;
bool DeleteFolderTree(const std::string& folder, const TreeEntryRemover& remove = TreeEntryRemover());
