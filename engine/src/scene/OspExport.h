// Pieces shared by the material, mesh and light exports.
//
// Handing arrays to the path tracer: every array goes over as a copy the path tracer owns: a
// shared array is made over our memory, copied into a new array and dropped at once. Our lists
// may then change or be freed as soon as the call returns, and a reload can never leave the
// path tracer reading freed engine memory.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/OspRef.h"
#include "tracer/osp.h"

namespace engine {

// Sets `name` on `object` to a path-tracer-owned copy of count1 x count2 items of `type` at
// `items` (a two-dimensional array when count2 > 1, as for texture pixels). An empty array removes the parameter instead,
// since the path tracer has no use for an array without items.
void SetCopiedArray(OSPObject object, const char* name, const void* items, OSPDataType type,
                    uint64_t count1, uint64_t count2 = 1);

// The same for `count` items spaced `byteStride` bytes apart, packed in the copy.
void SetCopiedStridedArray(OSPObject object, const char* name, const void* items, OSPDataType type,
                           uint64_t count, int64_t byteStride);

// Sets `name` to an array of the handles held in `objects` (elements of `type`).
void SetObjectArray(OSPObject object, const char* name, OSPDataType type,
                    const std::vector<OspRef>& objects);

// A light-emitting material's "intensity" is its luminance divided by this.
inline constexpr float kLuminanceScale = 50.0f;

// A committed "principled" material without parameters. It stands in wherever the host's data
// names a material that does not exist, so that geometry still renders and every per-triangle
// list keeps one object per triangle.
OspRef NewNeutralMaterial();

}  // namespace engine
