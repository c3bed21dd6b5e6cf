#include "AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_ceiling{std::numeric_limits<size_t>::max()};
}

namespace hostlink::testing {
void setAllocationCeiling(size_t bytes) { g_ceiling = bytes; }
}  // namespace hostlink::testing

void* operator new(size_t size) {
  if (size > g_ceiling.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
