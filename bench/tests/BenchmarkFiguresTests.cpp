#include "BenchmarkFigures.h"

#include <gtest/gtest.h>

namespace {

// The capture and the restore figures share this median: an even count of
// rounds must give the mean of the two middle runs, not the upper one.
TEST(BenchmarkFigures, MedianOfUnsortedSamples) {
  struct Case {
    std::vector<double> samples;
    double median;
  };
  const Case kCases[] = {
      {{}, 0},
      {{7}, 7},
      {{5, 1, 3}, 3},
      {{4, 1, 3, 2}, 2.5},
      {{10, 2}, 6},
  };
  for (const Case& c : kCases) {
    EXPECT_DOUBLE_EQ(Median(c.samples), c.median) << c.samples.size() << " samples";
  }
}

}  // namespace
