// The capture's scan for files that name the install directory against a
// bare read of the same files: it builds an install directory at root
// (mostly binary files, a few text ones), prints its files.* figures
// (README, "Benchmark") and leaves the tree behind: the caller deletes root.
#pragma once

#include <string>

#include "CaptureBenchmarkOptions.h"

void MeasureFileRelocationScan(const CaptureBenchmarkOptions& options, const std::string& root);
