// Tiny scenes built through the engine's own scene-building calls, as the host would send them.
#pragma once

#include "engine/RaytraceImpl.h"

namespace engine {

// Builds the path-tracer scene without starting the sky: passes stay tiny and the background an
// even grey that converges at once, which is all the rendering loop needs.
void PrepareWithoutSky(RaytraceImpl& engine);

// Camera at the origin looking along +X (host frame, Z up), 90 degrees vertical field of view.
void QueueCameraAlongX(RaytraceImpl& engine, float fov = 1.570796f);

// A white, glowing floor 100 inches below that camera and reaching far ahead and to the sides:
// it fills the lower half of the view, lit by its own glow and by the sun overhead.
void BuildFloorScene(RaytraceImpl& engine);

// One triangle whose raw positions all have x from -30 to -10 inches.
void BuildNegativeXTriangle(RaytraceImpl& engine);

}  // namespace engine
