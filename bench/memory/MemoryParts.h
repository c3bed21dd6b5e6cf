// What a model's bulk data should cost once it is rendering: the engine's copy (kept for
// reloads), one path-tracer copy, and Embree's BVH over it. The measured resident memory is
// held against their sum.
#pragma once

#include <cstddef>

#include "engine/Scene.h"

struct MemoryParts {
  size_t engineCopy = 0;  // the engine's kept mesh arrays, as allocated
  size_t tracerCopy = 0;  // positions (with Embree's spare), normals, texcoords, colours, indices
  size_t embreeBvh = 0;   // Embree's own allocations for the same triangles, vertex data shared
  size_t sum() const { return engineCopy + tracerCopy + embreeBvh; }
};

// Main thread, while the scene is not being rebuilt.
MemoryParts MeasureParts(engine::Scene& scene);
