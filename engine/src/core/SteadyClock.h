// The rendering loop's clock: steady-clock nanoseconds, for the accumulation's start time.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

inline int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace engine
