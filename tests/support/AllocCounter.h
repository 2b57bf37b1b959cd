// Counts heap allocations made through operator new, and the bytes they hold now (the test and
// benchmark executables replace the global operator new to count them).
#pragma once
#include <cstdint>

namespace ng::testing_support {
uint64_t AllocationCount();
// Bytes of the blocks operator new handed out and operator delete has not taken back (the C
// library's usable size of each, so its rounding counts too).
int64_t LiveHeapBytes();
}  // namespace ng::testing_support
