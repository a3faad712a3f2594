// The registry watcher against a bare walk of the same keys: builds a
// synthetic tree, a wide key and (with --mixed-entries) a tree with a key
// that an exclusion rule covers below HKEY_CURRENT_USER\root, and prints
// the reg.* figures (README, "Benchmark"). Leaves the trees behind: the
// caller deletes root.
#pragma once

#include <string>

#include "CaptureBenchmarkOptions.h"

void MeasureRegistry(const CaptureBenchmarkOptions& options, const std::string& root);
