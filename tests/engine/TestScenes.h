// Tiny scenes built through the engine's own scene-building calls, as the host would send them.
#pragma once

#include "engine/RaytraceImpl.h"

// Builds the path-tracer scene without starting the sky: passes stay tiny and the background
// black, which is all the rendering loop needs.
void PrepareWithoutSky(RaytraceImpl& engine);

// Camera at the origin looking along +X (host frame, Z up), 90 degrees vertical field of view.
void QueueCameraAlongX(RaytraceImpl& engine, float fov = 1.570796f);

// A glowing white quad 100 inches ahead of that camera covering exactly the lower half of its
// view (z from -1000 to 0), on a black background.
void BuildLowerHalfGlowScene(RaytraceImpl& engine);

// One triangle whose raw positions all have x from -30 to -10 inches.
void BuildNegativeXTriangle(RaytraceImpl& engine);
