#include "WatchRegAndDir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileSystem.h"
#include "ScratchRegKey.h"
#include "TempFolder.h"

namespace {

// Acts as the builder's dialog does: on the end of the second scan it
// hands over the install directory and starts the three compares.
class CaptureOwner : public IWatchRegAndDirSink {
 public:
  CaptureOwner(WatchRegAndDir& capture, std::string installDir)
      : capture_(capture), installDir_(std::move(installDir)) {}

  void OnFirstScanDone() override { Count(first); }
  void OnSecondScanDone() override {
    capture_.InstallDir = installDir_;
    capture_.WatchedDir.SetDirectory(capture_.InstallDir);
    capture_.RegFile.SetDirectory(capture_.InstallDir);
    comparesStarted = capture_.UserReg.StartCompare() + capture_.MachineReg.StartCompare() +
                      capture_.SystemDir.StartCompare();
    Count(second);
  }
  void OnCompareDone() override {
    contentFileAtDone = ReadWholeFile(capture_.RegFile.FilePath());
    for (const std::string& file : filesToRead) filesAtDone.push_back(ReadWholeFile(file));
    Count(compared);
  }

  bool WaitFor(const std::atomic<int>& counter) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return counter.load() > 0; });
  }

  std::atomic<int> first{0};
  std::atomic<int> second{0};
  std::atomic<int> compared{0};
  std::atomic<int> comparesStarted{0};
  std::string contentFileAtDone;
  std::vector<std::string> filesToRead;  // read when the capture ends
  std::vector<std::string> filesAtDone;

 private:
  void Count(std::atomic<int>& counter) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counter;
    changed_.notify_all();
  }

  WatchRegAndDir& capture_;
  std::string installDir_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

std::string Describe(const ContentReg& record) {
  const char* root = record.RootKey == RootKeyValue(HKEY_CURRENT_USER) ? "HKCU" : "other";
  return std::string(record.Kind == ContentKindKey ? "key " : "value ") + root + " " +
         record.SubKey + (record.Kind == ContentKindKey ? "" : "|" + record.ValueName);
}

class CaptureTest : public ::testing::Test {
 protected:
  CaptureTest() : owner(capture, temp.Path() + "\\Install") {
    system = temp.Path() + "\\System32";
    CreateDirectoryChain(system + "\\drivers\\");
    CreateDirectoryA((temp.Path() + "\\Install").c_str(), nullptr);
    roots.UserRoot = HKEY_CURRENT_USER;
    roots.UserKey = user.Path();
    roots.MachineRoot = HKEY_CURRENT_USER;
    roots.MachineKey = machine.Path();
    roots.SystemFolder = system;
    capture.Sink = &owner;
  }

  void RunFirstScan() {
    capture.StartFirstScanOnTestRoots(roots);
    ASSERT_TRUE(owner.WaitFor(owner.first));
  }

  void RunSecondScanAndCompare() {
    capture.UserReg.StartSecondSnapshot();
    capture.MachineReg.StartSecondSnapshot();
    capture.SystemDir.StartSecondSnapshot();
    ASSERT_TRUE(owner.WaitFor(owner.compared));
    EXPECT_EQ(owner.comparesStarted.load(), 3);
  }

  std::vector<std::string> Records() {
    std::vector<std::string> records;
    for (const auto& record : capture.RegFile.Records()) records.push_back(Describe(*record));
    return records;
  }

  TempFolder temp{"capture"};
  ScratchRegKey user{"user"};
  ScratchRegKey machine{"machine"};
  std::string system;
  CaptureRoots roots;
  WatchRegAndDir capture;
  CaptureOwner owner;
};

TEST_F(CaptureTest, CaptureStoresNewKeysValuesAndFilesBeforeItsEnd) {
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Old", "v", "1"));
  ASSERT_TRUE(WriteWholeFile(system + "\\kernel.dll", "old"));
  RunFirstScan();

  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\App", "Path", "x"));
  ASSERT_TRUE(SetDword(HKEY_CURRENT_USER, machine.Path() + "\\Old2", "n", 7));
  ASSERT_TRUE(WriteWholeFile(system + "\\new.dll", "new"));
  ASSERT_TRUE(WriteWholeFile(system + "\\drivers\\example.sys", "driver"));
  const std::string package = temp.Path() + "\\Install\\KelpRegSystem32\\System32";
  owner.filesToRead = {package + "\\new.dll", package + "\\drivers\\example.sys"};
  RunSecondScanAndCompare();

  EXPECT_EQ(owner.first.load(), 1);
  EXPECT_EQ(owner.second.load(), 1);
  EXPECT_EQ(owner.compared.load(), 1);
  // Both registry watchers add at once, so only each one's own order holds.
  std::vector<std::string> records = Records();
  std::sort(records.begin(), records.end());
  const std::vector<std::string> expected = {
      "key HKCU " + machine.Path() + "\\Old2", "key HKCU " + user.Path() + "\\App",
      "value HKCU " + machine.Path() + "\\Old2|n", "value HKCU " + user.Path() + "\\App|Path"};
  EXPECT_EQ(records, expected);
  // Saved before OnCompareDone: count 4 at the start of the file.
  ASSERT_GE(owner.contentFileAtDone.size(), 4u);
  EXPECT_EQ(owner.contentFileAtDone.substr(0, 4), std::string("\x04\0\0\0", 4));
  // Copied before OnCompareDone.
  EXPECT_EQ(owner.filesAtDone, (std::vector<std::string>{"new", "driver"}));
  EXPECT_FALSE(PathExists(package + "\\kernel.dll"));
}

TEST_F(CaptureTest, InstallationThatAddsNothingStillEndsOnceWithAnEmptyContentFile) {
  ASSERT_TRUE(SetString(HKEY_CURRENT_USER, user.Path() + "\\Old", "v", "1"));
  RunFirstScan();
  RunSecondScanAndCompare();
  EXPECT_EQ(owner.compared.load(), 1);
  EXPECT_EQ(owner.contentFileAtDone, std::string(4, '\0'));
}

TEST(WatchRegAndDir, EachPhaseCompletesOnceWhateverOrderTheWatchersFinishIn) {
  TempFolder temp("phases");
  for (int order = 0; order < 6; ++order) {
    WatchRegAndDir capture;
    CaptureOwner owner(capture, temp.Path());
    capture.Sink = &owner;
    capture.RegFile.SetDirectory(temp.Path());
    std::vector<int> watchers = {0, 1, 2};
    for (int step = 0; step < order; ++step) std::next_permutation(watchers.begin(), watchers.end());
    auto report = [&](int watcher, int phase) {
      IWatchReg* reg = watcher == 0 ? static_cast<IWatchReg*>(&capture.UserReg) : &capture.MachineReg;
      if (watcher == 2) {
        if (phase == 0) capture.OnFirstSnapshotDone(&capture.SystemDir);
        if (phase == 1) capture.OnSecondSnapshotDone(&capture.SystemDir);
        if (phase == 2) capture.OnCompareDone(&capture.SystemDir);
      } else {
        if (phase == 0) capture.OnFirstSnapshotDone(reg);
        if (phase == 1) capture.OnSecondSnapshotDone(reg);
        if (phase == 2) capture.OnCompareDone(reg);
      }
    };
    // Phase 1 and 2 through their reports; a watcher that is not ours and
    // a repeated report complete nothing.
    WatchReg stranger;
    for (int phase = 0; phase < 3; ++phase) {
      report(watchers[0], phase);
      report(watchers[0], phase);
      report(watchers[1], phase);
      if (phase == 0) capture.OnFirstSnapshotDone(&stranger);
      if (phase == 2) capture.OnCompareDone(&stranger);
    }
    EXPECT_EQ(owner.first.load() + owner.second.load() + owner.compared.load(), 0);
    for (int phase = 0; phase < 3; ++phase) {
      report(watchers[2], phase);
      report(watchers[2], phase);
    }
    EXPECT_EQ(owner.first.load(), 1) << "order " << order;
    EXPECT_EQ(owner.second.load(), 1) << "order " << order;
    EXPECT_EQ(owner.compared.load(), 1) << "order " << order;
    EXPECT_EQ(owner.contentFileAtDone, std::string(4, '\0'));
  }
}

TEST(WatchRegAndDir, ReportsArrivingTogetherCompleteThePhaseOnce) {
  for (int round = 0; round < 50; ++round) {
    WatchRegAndDir capture;
    CaptureOwner owner(capture, std::string());
    capture.Sink = &owner;
    std::atomic<int> ready{0};
    auto wait = [&] {
      ++ready;
      while (ready.load() < 3) std::this_thread::yield();
    };
    std::thread a([&] { wait(); capture.OnFirstSnapshotDone(static_cast<IWatchReg*>(&capture.UserReg)); });
    std::thread b([&] { wait(); capture.OnFirstSnapshotDone(static_cast<IWatchReg*>(&capture.MachineReg)); });
    std::thread c([&] { wait(); capture.OnFirstSnapshotDone(static_cast<IWatchDir*>(&capture.SystemDir)); });
    a.join();
    b.join();
    c.join();
    ASSERT_EQ(owner.first.load(), 1) << "round " << round;
  }
}

TEST(WatchRegAndDir, ProductionCaptureWatchesExactlyTheSoftwareKeysAndTheSystemFolder) {
  const CaptureRoots roots = ProductionCaptureRoots();
  EXPECT_EQ(roots.UserRoot, HKEY_CURRENT_USER);
  EXPECT_EQ(roots.UserKey, "Software");
  EXPECT_EQ(roots.MachineRoot, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(roots.MachineKey, "Software");
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  EXPECT_EQ(roots.SystemFolder, system);
}

TEST(WatchRegAndDir, DestroyedDuringTheFirstScanJoinsItsWorkers) {
  CaptureRoots roots = ProductionCaptureRoots();
  roots.SystemFolder.clear();
  std::atomic<int> calls{0};
  struct CountingOwner : IWatchRegAndDirSink {
    explicit CountingOwner(std::atomic<int>& calls) : calls(calls) {}
    void OnFirstScanDone() override { ++calls; }
    void OnSecondScanDone() override { ++calls; }
    void OnCompareDone() override { ++calls; }
    std::atomic<int>& calls;
  } owner(calls);
  {
    WatchRegAndDir capture;
    capture.Sink = &owner;
    capture.StartFirstScanOnTestRoots(roots);  // HKEY_LOCAL_MACHINE\Software takes a while
  }
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
