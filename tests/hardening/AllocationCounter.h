// Watches the sizes that the test program asks the heap for while a scope
// runs, and makes one thread's next allocation fail: the program replaces
// the global operator new (AllocationCounter.cpp), so every C++ allocation
// of the code under test passes through it.
#pragma once

#include <cstddef>

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // The largest single request while the counter ran, including requests
  // that failed.
  std::size_t LargestRequest() const;
};

// The next C++ allocation of the thread with this id fails (operator new
// throws std::bad_alloc), once. A thread created suspended can be named
// before it runs, so its very first allocation fails.
void FailNextAllocationOf(unsigned long threadId);
