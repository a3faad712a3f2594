// File-system helpers on the narrow (A) functions.
#pragma once

#include <string>

// Creates, for every real backslash of path from the first to the last,
// the folder named by the text before it, when missing. The part after the
// last backslash is never created. Failures are ignored.
void CreateDirectoryChain(const std::string& path);

// Full path of the running executable; empty when it cannot be had or is
// too long for the narrow functions.
std::string GetModulePath();

// The Windows system folder as GetSystemDirectoryA reports it.
std::string GetSystemFolder();

bool PathExists(const std::string& path);     // file or folder
bool IsDirectory(const std::string& path);
