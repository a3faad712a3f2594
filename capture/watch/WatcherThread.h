// The worker bookkeeping that the registry and directory watchers share:
// at most one worker per watcher, the recorded worker (Thread) under
// ThreadLock, the StopRequested flag, and ownership of every worker handle
// until that worker has been waited for or has ended.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "UniqueHandle.h"

class WatcherThread {
 public:
  using Procedure = unsigned(__stdcall*)(void* argument);
  // Creates a thread like _beginthreadex: its handle, or 0 when none could
  // be created. Tests replace it to make a start fail.
  using Starter = std::function<std::uintptr_t(Procedure procedure, void* argument, unsigned* id)>;

  WatcherThread() = default;
  ~WatcherThread() { StopAndWait(); }
  WatcherThread(const WatcherThread&) = delete;
  WatcherThread& operator=(const WatcherThread&) = delete;

  // A watcher's start operation. Returns 0 while a worker is recorded and no
  // stop was requested. A stopped worker that is still recorded is waited
  // for first (without ThreadLock held, since that worker may still need it
  // to clear its record). Then `prepare` runs, StopRequested is cleared and
  // the worker is created with `argument`; its handle is recorded before
  // ThreadLock is released, so the worker cannot clear its record before
  // it exists. Returns 1 when the worker was created.
  int Start(Procedure procedure, void* argument, const std::function<void()>& prepare);

  // Called by a worker before it reports: clears Thread when it still
  // records the calling thread, so a start issued from the report succeeds.
  void ClearRecordedWorker();

  void SetStarter(Starter starter) { starter_ = std::move(starter); }

  void RequestStop() { StopRequested.store(1); }
  bool IsStopRequested() const { return StopRequested.load() != 0; }
  const std::atomic<int>& StopFlag() const { return StopRequested; }

  // Requests a stop and waits until every worker of this watcher has ended,
  // including one that has cleared its record and is still reporting.
  // Later starts are refused: owners call it before anything the workers
  // report into goes away.
  void StopAndWait();

 private:
  void CloseEndedWorkers();  // under ThreadLock

  Starter starter_;
  std::atomic<int> StopRequested{0};
  HANDLE Thread = nullptr;  // the recorded worker; owned through workers_
  DWORD ThreadId = 0;
  bool closing_ = false;
  CriticalSection ThreadLock;  // guards Thread, ThreadId, closing_, workers_
  // Every worker started and not yet seen ended. A worker that cleared its
  // record may still be reporting, and a start from its report adds the next.
  std::vector<UniqueKernelHandle> workers_;
};
