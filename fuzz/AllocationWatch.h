// Watches the heap while a piece of code runs, through the sanitizer
// run-time's allocation hooks (present in every fuzz and replay build, as
// both run under AddressSanitizer): the largest single block and the total
// of all blocks allocated while the watch is open. One thread only.
#pragma once

#include <cstddef>

class AllocationWatch {
 public:
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  std::size_t LargestBlock() const;
  std::size_t TotalBytes() const;
};
