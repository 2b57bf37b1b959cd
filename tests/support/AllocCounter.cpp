/*
 * Replaces the global operator new and delete to tally heap use. Every new form passes its block
 * through Counted, which raises both the allocation count and the live bytes; every delete form
 * ends in CountedFree, which lowers the live bytes alone. Two readings of the count thus tell
 * whether the code between them allocated.
 */
#include "support/AllocCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialized, so allocations made by other files' static constructors already count
// correctly.
std::atomic<uint64_t> g_allocs{0};
std::atomic<int64_t> g_live{0};

void* Counted(void* p) {
  if (p) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    g_live.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  }
  return p;
}
void* CountedAlloc(std::size_t n) {
  // malloc(0) may return null, which would look like exhaustion here, so zero asks for one byte.
  if (void* p = Counted(std::malloc(n ? n : 1))) return p;
  throw std::bad_alloc();
}
void* CountedAlignedAlloc(std::size_t n, std::size_t align) {
  // aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become 32, and zero becomes
  // one whole alignment unit below.
  std::size_t size = (n + align - 1) / align * align;
  if (void* p = Counted(std::aligned_alloc(align, size ? size : align))) return p;
  throw std::bad_alloc();
}
void CountedFree(void* p) noexcept {
  // The size must be read before free, while the block is still valid.
  if (p) g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

uint64_t ng::testing_support::AllocationCount() { return g_allocs.load(std::memory_order_relaxed); }
int64_t ng::testing_support::LiveHeapBytes() { return g_live.load(std::memory_order_relaxed); }

void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a) { return CountedAlignedAlloc(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return CountedAlignedAlloc(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
// free also takes aligned_alloc blocks, so the alignment can be ignored.
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
