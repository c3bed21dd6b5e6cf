// A ceiling on single allocations through operator new, for tests of what a process does when
// memory runs out: the link_tests executable replaces the global operator new with one that
// refuses (std::bad_alloc) any request above the ceiling, as an address-space limit would.
#pragma once

#include <cstddef>
#include <limits>

namespace hostlink::testing {

void setAllocationCeiling(size_t bytes);

// Sets a ceiling for its lifetime, and lifts it again however the test ends.
struct AllocationCeiling {
  explicit AllocationCeiling(size_t bytes) { setAllocationCeiling(bytes); }
  ~AllocationCeiling() { setAllocationCeiling(std::numeric_limits<size_t>::max()); }
};

}  // namespace hostlink::testing
