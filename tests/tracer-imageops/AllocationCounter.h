#pragma once

#include <cstddef>

namespace tracer::imageops::testing_support {

// Number of global operator new calls made by this process so far, on any
// thread; AllocationCounter.cpp replaces the global allocation functions.
std::size_t allocationCount();

}  // namespace tracer::imageops::testing_support
