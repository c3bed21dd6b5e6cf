/*
 * Replaces the global allocation functions: each operator new call, array new included, bumps an
 * atomic counter that allocationCount reads, with malloc and free underneath.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocations{0};
}

namespace tracer::imageops::testing_support {
std::size_t allocationCount() { return allocations.load(); }
}  // namespace tracer::imageops::testing_support

void* operator new(std::size_t size) {
    allocations.fetch_add(1);
    // Zero-size requests take one byte, so the call still gets a non-null pointer of its own.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
