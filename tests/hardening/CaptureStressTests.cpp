// The orchestrated capture run many times in a row on test-owned roots,
// with random delays in every report, and with Stop at random moments:
// each phase callback comes exactly once, nothing deadlocks, the workers
// always end, and no handle is left behind. And a worker that runs out of
// memory in each phase: the capture fails, and nothing is saved.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <process.h>

#include "AllocationCounter.h"
#include "CaptureSession.h"
#include "FileSystem.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"

namespace {

constexpr int kCaptures = 200;
constexpr int kStoppedCaptures = 100;
constexpr auto kPhaseTimeout = std::chrono::seconds(20);
constexpr DWORD kHandleNoise = 16;

// Random pauses of 0 to 2 ms, one generator per thread.
void RandomPause() {
  thread_local std::minstd_rand generator(
      static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
  const int pause = static_cast<int>(generator() % 4);
  if (pause == 3) {
    std::this_thread::yield();
  } else {
    Sleep(static_cast<DWORD>(pause));
  }
}

// Plays a front end: counts the two phase callbacks.
class Owner : public ICaptureSessionSink {
 public:
  void OnFirstScanDone(const std::string& error) override {
    firstError_ = error;
    Count(0);
  }
  void OnCaptureDone(const CaptureResult& outcome) override {
    result_ = outcome;
    Count(1);
  }

  bool WaitFor(int phase) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kPhaseTimeout, [&] { return calls_[phase] > 0; });
  }
  int Calls(int phase) {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_[phase];
  }
  const CaptureResult& Result() const { return result_; }
  const std::string& FirstError() const { return firstError_; }

 private:
  void Count(int phase) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_[phase];
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_[2] = {};
  std::string firstError_;
  CaptureResult result_;
};

// Creates the watchers' threads like the real starter; the failAt-th
// (1-based) starts suspended and runs once its first allocation has been
// made to fail.
struct OutOfMemoryStarter {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  int failAt;
  std::uintptr_t operator()(unsigned(__stdcall* procedure)(void*), void* argument,
                            unsigned* id) const {
    const bool fail = ++*calls == failAt;
    const std::uintptr_t thread =
        _beginthreadex(nullptr, 0, procedure, argument, fail ? CREATE_SUSPENDED : 0, id);
    if (fail && thread != 0) {
      FailNextAllocationOf(*id);
      ResumeThread(reinterpret_cast<HANDLE>(thread));
    }
    return thread;
  }
};

class CaptureStress : public ::testing::Test {
 protected:
  CaptureStress() : user("stressU"), machine("stressM"), temp("stress") {
    CaptureRoots& roots = settings.Roots;
    // A random pause before every watcher report, so the three workers
    // finish their phases in every order.
    settings.BeforeEachReport = RandomPause;
    roots.UserRoot = HKEY_CURRENT_USER;
    roots.UserKey = user.Path();
    roots.MachineRoot = HKEY_CURRENT_USER;  // a second scratch tree stands in
    roots.MachineKey = machine.Path();
    roots.SystemFolder = temp.Path() + "\\System32";
    roots.Wow64SystemFolder = temp.Path() + "\\SysWOW64";
    roots.KnownFolders = {{"AppData", temp.Path() + "\\AppData"}};
    CreateDirectoryA(roots.KnownFolders[0].Path.c_str(), nullptr);
    CreateDirectoryA(roots.Wow64SystemFolder.c_str(), nullptr);
    installDir = temp.Path() + "\\Install";
    CreateDirectoryA(roots.SystemFolder.c_str(), nullptr);
    CreateDirectoryA(installDir.c_str(), nullptr);
    SetString(HKEY_CURRENT_USER, user.Path() + "\\Old", "v", "1");
    WriteWholeFile(roots.SystemFolder + "\\old.dll", "old");
  }

  // Destroys the capture on another thread. A destruction that does not
  // end is a hang: reported, and the program ended, as nothing else can
  // get the stuck workers back.
  static bool DestroyInTime(std::unique_ptr<CaptureSession> capture) {
    auto destroyed = std::make_shared<std::promise<void>>();
    std::future<void> done = destroyed->get_future();
    std::thread([owned = capture.release(), destroyed] {
      delete owned;
      destroyed->set_value();
    }).detach();
    if (done.wait_for(kPhaseTimeout) == std::future_status::ready) return true;
    std::fprintf(stderr, "a capture's workers did not end\n");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return false;
  }

  // One whole capture that adds a key, a value and a file; true when every
  // phase came once and the findings reached the content objects.
  void RunWholeCapture(int round) {
    Owner owner;
    auto capture = std::make_unique<CaptureSession>(owner, settings);
    capture->StartFirstScan();
    ASSERT_TRUE(owner.WaitFor(0)) << "first scan of round " << round;
    const std::string key = "New" + std::to_string(round);
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\" + key, "v", "x"));
    ASSERT_TRUE(WriteWholeFile(settings.Roots.SystemFolder + "\\" + key + ".dll", "x"));
    capture->FinishCapture(installDir);
    ASSERT_TRUE(owner.WaitFor(1)) << "capture of round " << round;
    EXPECT_FALSE(owner.Result().Failed()) << owner.Result().Error;
    EXPECT_EQ(capture->Content().Records().size(), 2u) << "round " << round;  // the key and its value
    EXPECT_TRUE(PathExists(installDir + "\\KelpRegSystem32\\System32\\" + key + ".dll"));
    ASSERT_TRUE(DestroyInTime(std::move(capture))) << "round " << round;
    for (int phase = 0; phase < 2; ++phase) {
      EXPECT_EQ(owner.Calls(phase), 1) << "phase " << phase << ", round " << round;
    }
  }

  ScratchRegKey user;
  ScratchRegKey machine;
  TempFolder temp;
  CaptureSettings settings;
  std::string installDir;
};

// The process's open handles. Wine's GetProcessHandleCount reports 0, so
// there every handle value is probed instead (they are multiples of 4).
DWORD HandleCount() {
  Sleep(200);  // let the threads that destroyed captures finish exiting
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  for (std::uintptr_t value = 4; value < 0x20000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

}  // namespace

TEST_F(CaptureStress, ManyCapturesEachPhaseOnceNoHandleLeft) {
  RunWholeCapture(-1);  // first-use set-up (log, registry handles) before counting
  const DWORD handlesBefore = HandleCount();
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < kCaptures && !HasFatalFailure(); ++round) RunWholeCapture(round);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const DWORD handlesAfter = HandleCount();
  std::printf("%d captures in %.1f s; process handles %lu before, %lu after\n", kCaptures, seconds,
              static_cast<unsigned long>(handlesBefore), static_cast<unsigned long>(handlesAfter));
  EXPECT_GT(handlesBefore, 0u);
  // A handle left per capture would be hundreds; a few come and go with
  // Wine's own threads.
  EXPECT_LE(handlesAfter, handlesBefore + kHandleNoise);
}

TEST_F(CaptureStress, StopAtRandomMomentsAlwaysEndsTheWorkers) {
  std::minstd_rand random(20261217);
  RunWholeCapture(-1);
  const DWORD handlesBefore = HandleCount();
  for (int round = 0; round < kStoppedCaptures; ++round) {
    Owner owner;
    auto capture = std::make_unique<CaptureSession>(owner, settings);
    capture->StartFirstScan();
    // Stop during the first scan, or later, during the second scan and
    // the compares that its end starts.
    if (random() % 2 == 0) {
      ASSERT_TRUE(owner.WaitFor(0));
      capture->FinishCapture(installDir);
    }
    Sleep(static_cast<DWORD>(random() % 6));
    ASSERT_TRUE(DestroyInTime(std::move(capture))) << "round " << round;
    for (int phase = 0; phase < 2; ++phase) {
      EXPECT_LE(owner.Calls(phase), 1) << "phase " << phase << ", round " << round;
    }
  }
  EXPECT_LE(HandleCount(), handlesBefore + kHandleNoise);
}

TEST_F(CaptureStress, AWorkerThatRunsOutOfMemoryFailsTheCapture) {
  // Five watchers: threads 1-5 take the first scan, 6-10 the second, 11-15
  // compare; the user key's watcher starts first each time. A walk cut
  // short would make everything it missed look new.
  const std::string userKey = "HKEY_CURRENT_USER\\" + user.Path();
  struct Case {
    int failAt;
    std::string firstError;
    std::string captureError;
  };
  const Case cases[] = {
      {1, "扫描 " + userKey + " 时内存不足", "第一次扫描失败：扫描 " + userKey + " 时内存不足"},
      {6, "", "第二次扫描失败：扫描 " + userKey + " 时内存不足"},
      {11, "", "比较失败：比较 " + userKey + " 时内存不足"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    DeleteTree(installDir + "\\KelpRegSystem32");
    Owner owner;
    CaptureSettings failing = settings;
    failing.ThreadStarter = OutOfMemoryStarter{std::make_shared<std::atomic<int>>(0), c.failAt};
    auto capture = std::make_unique<CaptureSession>(owner, failing);
    capture->StartFirstScan();
    ASSERT_TRUE(owner.WaitFor(0));
    EXPECT_EQ(owner.FirstError(), c.firstError);
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Added", "v", "x"));
    capture->FinishCapture(installDir);
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.Result().Error, c.captureError);
    EXPECT_FALSE(owner.Result().Saved);
    EXPECT_FALSE(PathExists(installDir + "\\KelpRegSystem32\\Registry\\KelpReg.fcr"));
    ASSERT_TRUE(DestroyInTime(std::move(capture)));
    EXPECT_EQ(owner.Calls(0), 1);
    EXPECT_EQ(owner.Calls(1), 1);
  }
}
