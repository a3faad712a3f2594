/*
 * Times runs in fractional milliseconds on the steady clock, reduces repeated samples to their
 * median and prints each figure as a name and a four-decimal value.
 */
#include "BenchmarkFigures.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  // For the samples {9, 1, 3, 2}, sorting gives {1, 2, 3, 9} and middle is 2, so the result is (2
  // + 3) / 2 = 2.5.
  return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

void PrintFigure(const char* name, double value) { std::printf("%s %.4f\n", name, value); }
