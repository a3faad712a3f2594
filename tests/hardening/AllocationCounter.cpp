/*
 * Replaces the global operator new and delete, so every C++ allocation goes through Allocate,
 * which notes its size and may refuse it. An AllocationCounter resets the largest size on
 * construction and stops counting on destruction. FailNextAllocationOf arms one thread's refusal,
 * and RefuseRequest disarms it. Every delete form frees with std::free, matching the std::malloc
 * in Allocate.
 */
#include "AllocationCounter.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> largestRequest{0};
std::atomic<DWORD> failingThread{0};  // 0: none (no thread has id 0)

// True once for the named thread's next request.
bool RefuseRequest() {
  DWORD thread = failingThread.load(std::memory_order_relaxed);
  // The compare-exchange clears the id, so only one request is ever refused.
  return thread != 0 && thread == GetCurrentThreadId() &&
         failingThread.compare_exchange_strong(thread, 0);
}

void NoteRequest(std::size_t size) {
  if (!counting.load(std::memory_order_relaxed)) return;
  std::size_t seen = largestRequest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen and tries again, so a larger size from another thread is never
  // overwritten. For example, with seen at 64 and size 100, it stores 100.
  while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
  }
}

void* Allocate(std::size_t size) {
  NoteRequest(size);
  if (RefuseRequest()) return nullptr;
  // A zero-size request gets one byte, so new still returns a distinct non-null block.
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

AllocationCounter::AllocationCounter() {
  largestRequest = 0;
  counting = true;
}

AllocationCounter::~AllocationCounter() { counting = false; }

std::size_t AllocationCounter::LargestRequest() const { return largestRequest.load(); }

void FailNextAllocationOf(unsigned long threadId) { failingThread = threadId; }

// The replaceable global allocation functions (the aligned forms keep the
// library's own pair).
void* operator new(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
