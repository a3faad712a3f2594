// The owner's side of a capture in the capture tests: acts as a front end
// does, keeps each phase's outcome and counts its reports, and reads what
// the capture wrote at the moment it reports its end.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "CaptureSession.h"
#include "TempFolder.h"

class CaptureOwner : public ICaptureSessionSink {
 public:
  void OnFirstScanDone(const std::string& error) override {
    firstError = error;
    Count(first);
  }
  void OnCaptureDone(const CaptureResult& outcome) override {
    result = outcome;
    contentFileAtDone = ReadWholeFile(outcome.ContentFile);
    for (const std::string& file : filesToRead) filesAtDone.push_back(ReadWholeFile(file));
    Count(done);
  }

  // False when the report has not come within a minute.
  bool WaitFor(const std::atomic<int>& counter) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return counter.load() > 0; });
  }

  std::atomic<int> first{0};
  std::atomic<int> done{0};
  std::string firstError;
  CaptureResult result;
  std::string contentFileAtDone;
  std::vector<std::string> filesToRead;  // read when the capture ends
  std::vector<std::string> filesAtDone;

 private:
  void Count(std::atomic<int>& counter) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counter;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
};
