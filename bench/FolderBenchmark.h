// The folder watcher against a bare walk of the same folders: each builds
// a folder tree at root, prints its dir.* figures (README, "Benchmark")
// and leaves the tree behind: the caller deletes root.
#pragma once

#include <string>

#include "CaptureBenchmarkOptions.h"

// A plain watched folder.
void MeasureFolders(const CaptureBenchmarkOptions& options, const std::string& root);

// A known folder as a capture walks it: its token and the built-in rules.
void MeasureKnownFolders(const CaptureBenchmarkOptions& options, const std::string& root);
