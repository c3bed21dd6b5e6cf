// The process-wide Embree device, made on first use so that objects work even before ospInit.
#pragma once

#include <embree3/rtcore.h>

namespace tracer {

RTCDevice embreeDevice();
// Drops the library's own reference; scenes still alive keep the device until they go.
void releaseEmbreeDevice();

}  // namespace tracer
