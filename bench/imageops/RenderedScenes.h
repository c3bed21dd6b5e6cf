#pragma once

// Scenes of the real path tracer that the denoiser is judged on, built
// through the public API.

#include "tracer/osp.h"

namespace imageops_bench {

struct Vec3 {
    float x, y, z;
};

struct RenderedScene {
    const char* name;
    OSPWorld world;
    Vec3 eye, target;
    float fovy;
};

// A room lit mostly indirectly through a skylight.
RenderedScene skylitRoom();
// Textured ground and boxes in sun and sky.
RenderedScene texturedExterior();
// The sample room the demo shows: a closed room with coloured boxes under one
// point lamp near the ceiling (flat walls, wall corners, hard box shadows).
RenderedScene demoRoom();

}  // namespace imageops_bench
