// Counts heap allocations made through operator new (the test and benchmark executables
// replace the global operator new to count them).
#pragma once
#include <cstdint>

namespace ng::testing_support {
uint64_t AllocationCount();
}  // namespace ng::testing_support
