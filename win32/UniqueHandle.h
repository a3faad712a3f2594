// Move-only owners for Win32 handles. Each handle kind names its empty
// value and how it is closed, so no exit path forgets a close.
#pragma once

#include <windows.h>

#include <utility>

// Traits supplies the Handle type, its Empty value and its Close call. Closing is decided only by
// comparing against Empty, so kinds whose failure value differs need their own traits.
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() noexcept : handle_(Traits::Empty()) {}
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  ~UniqueHandle() { Reset(); }

  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  // The other object's handle is taken before this object's old handle is closed, which leaves the
  // moved-from object empty.
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Handle Get() const noexcept { return handle_; }
  bool Valid() const noexcept { return handle_ != Traits::Empty(); }
  explicit operator bool() const noexcept { return Valid(); }

  // For APIs that return the handle through an out parameter.
  Handle* Put() noexcept {
    // Closes any handle held now so the API's write cannot leak it; if the API writes nothing, the
    // slot stays Empty.
    Reset();
    return &handle_;
  }

  // After Release, the caller owns the handle and must close it.
  Handle Release() noexcept { return std::exchange(handle_, Traits::Empty()); }

  void Reset(Handle handle = Traits::Empty()) noexcept {
    if (handle_ != Traits::Empty()) Traits::Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_;
};

struct KernelHandleTraits {  // threads, processes, events, jobs
  using Handle = HANDLE;
  // Process, thread and job creation report failure as null.
  static Handle Empty() { return nullptr; }
  static void Close(Handle h) { CloseHandle(h); }
};

struct FileHandleTraits {  // CreateFileW
  using Handle = HANDLE;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so a failed open is never
  // passed to CloseHandle.
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { CloseHandle(h); }
};

struct FindHandleTraits {  // FindFirstFileExW
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  // Find handles must be closed with FindClose, not CloseHandle.
  static void Close(Handle h) { FindClose(h); }
};

struct RegKeyTraits {
  using Handle = HKEY;
  static Handle Empty() { return nullptr; }
  static void Close(Handle h) { RegCloseKey(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueFind = UniqueHandle<FindHandleTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;

// A critical section and its scoped holder.
class CriticalSection {
 public:
  // The section is initialized in the constructor and deleted in the destructor; it cannot be
  // copied, because a live CRITICAL_SECTION must stay at one address.
  CriticalSection() { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { EnterCriticalSection(&section_); }
  void Leave() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

class CriticalSectionLock {
 public:
  // Enters on construction and leaves on destruction, so every exit from the scope releases the
  // section; the lock must not outlive the section it refers to.
  explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~CriticalSectionLock() { section_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& section_;
};
