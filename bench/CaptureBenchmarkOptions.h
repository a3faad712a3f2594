// The benchmark's sizes and rounds, as its flags set them (README,
// "Benchmark"; the defaults are the sizes the targets there were set for).
#pragma once

struct CaptureBenchmarkOptions {
  unsigned regEntries = 200000;
  unsigned wideValues = 100000;
  unsigned fewNew = 1000;
  unsigned manyNew = 10000;
  unsigned wideNew = 1000;
  unsigned files = 50000;
  unsigned folders = 500;
  unsigned rounds = 5;
  unsigned restoreRecords = 20000;
  unsigned settleSeconds = 35;
  unsigned mixedEntries = 100000;
  unsigned relocationFiles = 5000;
  unsigned relocationMegabytes = 200;
};
