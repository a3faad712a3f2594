// A sink for the watcher tests: records every report as a line of text and
// lets the test wait for a report. A hook runs inside each report, on the
// worker thread, for tests that act from a callback. And a thread starter
// that lets a test wait for a watcher's workers to end.
#pragma once

#include <windows.h>
#include <process.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "IWatchDir.h"
#include "IWatchReg.h"
#include "UniqueHandle.h"
#include "WatcherThread.h"

// Creates a watcher's worker threads as the real starter does and keeps a
// handle of each, so that a test can wait until every worker has ended
// without asking it to stop (a stop would cut its reports short). Must
// outlive the watcher's use of Starter().
class WorkerThreads {
 public:
  WatcherThread::Starter Starter() {
    return [this](WatcherThread::Procedure procedure, void* argument,
                  unsigned* id) -> std::uintptr_t {
      const std::uintptr_t thread = _beginthreadex(nullptr, 0, procedure, argument, 0, id);
      if (thread == 0) return 0;
      UniqueKernelHandle copy;
      DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(thread), GetCurrentProcess(),
                      copy.Put(), SYNCHRONIZE, FALSE, 0);
      std::lock_guard<std::mutex> lock(mutex_);
      threads_.push_back(std::move(copy));
      return thread;
    };
  }

  // True once every worker started so far has ended (30 seconds at most).
  bool WaitForAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const UniqueKernelHandle& thread : threads_) {
      if (!thread || WaitForSingleObject(thread.Get(), 30000) != WAIT_OBJECT_0) return false;
    }
    return true;
  }

  int Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(threads_.size());
  }

 private:
  std::mutex mutex_;
  std::vector<UniqueKernelHandle> threads_;
};

class RecordingSink : public IWatchRegSink, public IWatchDirSink {
 public:
  // Paths that start with prefix are recorded with "~" in its place.
  explicit RecordingSink(std::string prefix = std::string()) : prefix_(std::move(prefix)) {}

  std::function<void(const std::string& report)> hook;

  void OnFirstSnapshotDone(IWatchReg*) override { Record("first"); }
  void OnSecondSnapshotDone(IWatchReg*) override { Record("second"); }
  void OnNewKey(IWatchReg*, HKEY, const std::string& keyPath) override {
    Record("key:" + Short(keyPath));
  }
  void OnNewValue(IWatchReg*, HKEY, const std::string& keyPath,
                  const std::string& valueName) override {
    Record("value:" + Short(keyPath) + "|" + valueName);
  }
  void OnCompareDone(IWatchReg*) override { Record("done"); }

  void OnFirstSnapshotDone(IWatchDir*) override { Record("first"); }
  void OnSecondSnapshotDone(IWatchDir*) override { Record("second"); }
  void OnNewFile(IWatchDir*, const std::string& path) override { Record("file:" + Short(path)); }
  void OnNewExcludedFolder(IWatchDir*, const std::string& path) override {
    Record("excluded folder:" + Short(path));
  }
  void OnCompareDone(IWatchDir*) override { Record("done"); }

  void OnJobFailed(IWatchReg*, const WatchFailure& failure) override { Record(Failed(failure)); }
  void OnJobFailed(IWatchDir*, const WatchFailure& failure) override { Record(Failed(failure)); }

  // The line a failed job is recorded as: "failed first: error 5",
  // "failed compare: out of memory".
  static std::string Failed(const WatchFailure& failure) {
    static const char* const kJobs[] = {"first", "second", "compare"};
    return std::string("failed ") + kJobs[static_cast<int>(failure.Job)] + ": " +
           (failure.Cause == WatchFailureCause::OutOfMemory
                ? std::string("out of memory")
                : "error " + std::to_string(failure.Error));
  }

  // True once `report` has been recorded `times` times in all.
  bool WaitFor(const std::string& report, int times = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return CountLocked(report) >= times; });
  }

  // True once a report starting with prefix has been recorded.
  bool WaitForPrefix(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const std::string& seen : reports_) {
        if (seen.compare(0, prefix.size(), prefix) == 0) return true;
      }
      return false;
    });
  }

  int Count(const std::string& report) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(report);
  }

  // The reports since the last Take, the "first"/"second" lines left out.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> findings;
    for (const std::string& report : reports_) {
      if (report != "first" && report != "second") findings.push_back(report);
    }
    reports_.clear();
    return findings;
  }

 private:
  std::string Short(const std::string& path) const {
    if (!prefix_.empty() && path.compare(0, prefix_.size(), prefix_) == 0) {
      return "~" + path.substr(prefix_.size());
    }
    return path;
  }

  void Record(const std::string& report) {
    if (hook) hook(report);
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(report);
    changed_.notify_all();
  }

  int CountLocked(const std::string& report) const {
    int count = 0;
    for (const std::string& seen : reports_) count += seen == report ? 1 : 0;
    return count;
  }

  std::string prefix_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> reports_;
};
