#include "AllocationWatch.h"

#include <atomic>

// The sanitizer run-time's hook interface. Declared here because gcc ships
// the run-time without clang's <sanitizer/allocator_interface.h>.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocate)(const volatile void*, std::size_t), void (*onFree)(const volatile void*));

namespace {

std::atomic<bool> watching{false};
std::size_t largestBlock = 0;
std::size_t totalBytes = 0;

void OnAllocate(const volatile void*, std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  if (size > largestBlock) largestBlock = size;
  totalBytes += size;
}

void OnFree(const volatile void*) {}

// The run-time keeps a small fixed table of hooks: install ours once.
bool InstallHooks() {
  return __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
}

}  // namespace

AllocationWatch::AllocationWatch() {
  static const bool installed = InstallHooks();
  (void)installed;
  largestBlock = 0;
  totalBytes = 0;
  watching = true;
}

AllocationWatch::~AllocationWatch() { watching = false; }

std::size_t AllocationWatch::LargestBlock() const { return largestBlock; }
std::size_t AllocationWatch::TotalBytes() const { return totalBytes; }
