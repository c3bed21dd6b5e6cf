// The process-wide Embree device, made on first use so that objects work even before ospInit,
// and the building of its scenes.
#pragma once

#include <embree3/rtcore.h>

namespace tracer {

RTCDevice embreeDevice();
// Drops the library's own reference; scenes still alive keep the device until they go.
void releaseEmbreeDevice();

// A new scene, with this thread's earlier Embree errors cleared, so that commitScene answers
// for this scene's building only.
RTCScene newScene();
// Builds the scene's BVH. When Embree ran out of memory anywhere in making the scene (its own
// allocations failed, or inspect::limitEmbreeMemory refused one), the half-built scene is released
// and OSPSceneOutOfMemory (a std::bad_alloc) thrown.
void commitScene(RTCScene scene);

}  // namespace tracer
