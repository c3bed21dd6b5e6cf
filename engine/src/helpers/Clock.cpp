#include <sys/time.h>

#include "engine/CameraHelpers.h"

namespace engine {

double GetTime() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

}  // namespace engine
