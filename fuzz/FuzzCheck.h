// Shared by the fuzz targets: a failed invariant aborts, so that libFuzzer
// (and the replay program) report it like a crash and keep the input.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char* invariant) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
  }
}
