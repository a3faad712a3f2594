#include "WatcherThread.h"

#include <process.h>

#include <utility>

namespace {

// A handle of our own to wait on after ThreadLock is released; the
// recorded one may be closed by another start meanwhile.
UniqueKernelHandle DuplicateForWaiting(HANDLE thread) {
  UniqueKernelHandle copy;
  DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), copy.Put(), SYNCHRONIZE, FALSE,
                  0);
  return copy;
}

}  // namespace

int WatcherThread::Start(Procedure procedure, void* argument,
                         const std::function<void()>& prepare) {
  CriticalSectionLock lock(ThreadLock);
  while (Thread != nullptr) {
    if (!IsStopRequested() || closing_) return 0;
    const DWORD stoppedId = ThreadId;
    if (stoppedId != GetCurrentThreadId()) {
      UniqueKernelHandle stopped = DuplicateForWaiting(Thread);
      if (!stopped) return 0;
      ThreadLock.Leave();
      WaitForSingleObject(stopped.Get(), INFINITE);
      ThreadLock.Enter();
    }
    // A snapshot worker that ended on a stop request leaves its record.
    if (Thread != nullptr && ThreadId == stoppedId) Thread = nullptr;
  }
  if (closing_) return 0;
  CloseEndedWorkers();

  prepare();
  StopRequested.store(0);
  ThreadId = 0;
  workers_.reserve(workers_.size() + 1);  // no allocation between creation and recording
  unsigned id = 0;
  const uintptr_t created = starter_ ? starter_(procedure, argument, &id)
                                     : _beginthreadex(nullptr, 0, procedure, argument, 0, &id);
  if (created == 0) return 0;
  workers_.emplace_back(reinterpret_cast<HANDLE>(created));
  Thread = workers_.back().Get();
  ThreadId = id;
  return 1;
}

void WatcherThread::ClearRecordedWorker() {
  CriticalSectionLock lock(ThreadLock);
  if (Thread != nullptr && ThreadId == GetCurrentThreadId()) Thread = nullptr;
}

void WatcherThread::CloseEndedWorkers() {
  std::vector<UniqueKernelHandle> running;
  for (UniqueKernelHandle& worker : workers_) {
    if (WaitForSingleObject(worker.Get(), 0) != WAIT_OBJECT_0) running.push_back(std::move(worker));
  }
  workers_ = std::move(running);
}

void WatcherThread::StopAndWait() {
  std::vector<UniqueKernelHandle> workers;
  {
    CriticalSectionLock lock(ThreadLock);
    closing_ = true;
    StopRequested.store(1);
    workers = std::move(workers_);
    workers_.clear();
    Thread = nullptr;
  }
  const DWORD self = GetCurrentThreadId();
  for (UniqueKernelHandle& worker : workers) {
    // A watcher destroyed from its own report cannot wait for itself.
    if (GetThreadId(worker.Get()) != self) WaitForSingleObject(worker.Get(), INFINITE);
  }
}
