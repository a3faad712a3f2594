/*
 * Times a watcher job from its start call until its sink signals the report, and exits on a
 * refused start or a failed job.
 */
#include "WatcherTiming.h"

#include <cstdlib>

// Auto-reset and unsignalled at first, so each wait uses up exactly one report.
BenchSink::BenchSink() : done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

double BenchSink::Time(const std::function<int()>& start) {
  const Clock::time_point begin = Clock::now();
  if (start() != 1) {
    std::fprintf(stderr, "a watcher refused to start\n");
    std::exit(1);
  }
  WaitForSingleObject(done_.Get(), INFINITE);
  return MillisecondsSince(begin);
}

void BenchSink::Fail(const WatchFailure& failure) {
  std::fprintf(stderr, "a watcher job failed (error %lu)\n", static_cast<unsigned long>(failure.Error));
  std::exit(1);
}
