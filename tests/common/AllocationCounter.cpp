/*
 * Replaces every global operator new and delete, so each allocation passes through
 * CountedAllocate, which adds one to the calling thread's counter only while that thread's tArmed
 * is above zero. CountAllocations raises tArmed when built and lowers it when destroyed, keeping
 * the counter's value at its start, so Count is the difference. Throwing forms raise
 * std::bad_alloc on failure; nothrow forms catch it and return null. Every delete form calls
 * std::free, which releases both malloc and aligned_alloc blocks.
 */
#include "tests/common/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Plain thread-locals (constant-initialised, no guard), so reading them inside operator new
// allocates nothing itself.
thread_local int tArmed = 0;
thread_local long tAllocations = 0;

void* CountedAllocate(std::size_t size, std::size_t alignment) {
  // Counted before allocating, so a request that then fails is still counted.
  if (tArmed > 0) ++tAllocations;
  // A zero-byte request becomes one byte, so a null from malloc(0) cannot be taken for failure and
  // throw.
  if (size == 0) size = 1;
  // aligned_alloc needs a size that is a multiple of the alignment: 40 bytes at 64 round up to (40
  // + 63) / 64 * 64 = 64. The plain forms pass 0 and so take malloc.
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* CountedAllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  try {
    return CountedAllocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

namespace mv7::test {

// Nested scopes each keep their own start, so an outer Count includes what inner scopes counted.
CountAllocations::CountAllocations() noexcept : mStart(tAllocations) { ++tArmed; }
CountAllocations::~CountAllocations() { --tArmed; }
long CountAllocations::Count() const noexcept { return tAllocations - mStart; }

}  // namespace mv7::test

void* operator new(std::size_t size) { return CountedAllocate(size, 0); }
void* operator new[](std::size_t size) { return CountedAllocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return CountedAllocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return CountedAllocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocateOrNull(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocateOrNull(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedAllocateOrNull(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return CountedAllocateOrNull(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
