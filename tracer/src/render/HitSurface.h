// From Embree's record of a hit to the surface a material shades: world-space normals (a
// vertex normal averaged across a hard edge gives way to the face's), texture coordinates and
// tangent, vertex colour, and the material of the primitive. Shared by the path and
// primary-ray kernels; inline, so that the normal a kernel reads next comes from registers
// rather than from the record just written (a store-forwarding stall on every hit).
#pragma once

#include "render/FrameContext.h"

namespace tracer {

// Embree's record of a hit, kept whole per lane.
struct HitIds {
  uint32_t instID, geomID, primID;
  vec2f barycentric;
  vec3f objectNormal;
};

// Object-space direction in which texture coordinate u grows over a triangle, for tangent-space
// normal maps; zero where the coordinates are degenerate.
inline vec3f textureTangent(const MeshState& mesh, vec3ui tri, vec2f t0, vec2f t1, vec2f t2) {
  const vec3f e1 = mesh.positions[tri.y] - mesh.positions[tri.x];
  const vec3f e2 = mesh.positions[tri.z] - mesh.positions[tri.x];
  const float du1 = t1.x - t0.x, dv1 = t1.y - t0.y, du2 = t2.x - t0.x, dv2 = t2.y - t0.y;
  const float det = du1 * dv2 - du2 * dv1;
  if (!(std::abs(det) > 1e-20f)) return {};
  return (e1 * dv2 - e2 * dv1) * (1.f / det);
}

// A vertex normal this far from the face it shades was averaged across a hard edge (importers
// do that for files without normals): no smooth surface through the face bends that much, and
// interpolating it would shade wedges of the face as if they looked away from viewer and
// light. Such a corner takes the face's own normal, at the orientation the file gave it.
// Coarse smooth meshes stay smooth: a hexagonal column's normals lean 30 degrees, while a
// cube's corners lean at least 35 however the importer weighed the faces around them.
constexpr float kHardEdgeCos = 0.848f;  // 32 degrees

inline vec3f cornerNormal(vec3f vertexNormal, vec3f faceNormal) {
  const float d = dot(vertexNormal, faceNormal);
  const float n2 = dot(vertexNormal, vertexNormal), f2 = dot(faceNormal, faceNormal);
  if (d * d >= kHardEdgeCos * kHardEdgeCos * n2 * f2) return vertexNormal;
  return faceNormal * (std::copysign(std::sqrt(n2 / f2), d));
}

// The world-space unit normal of the face a ray along dir hits, turned toward the ray, and
// whether the ray meets the face's front.
[[gnu::always_inline]] inline vec3f faceNormalToward(const FrameContext::InstanceView& instance,
                                                     const vec3f& objectNormal, const vec3f& dir,
                                                     bool& frontFacing) {
  const vec3f ng = normalize(instance.normalToWorld(objectNormal));
  // Embree's normal follows the winding (counter-clockwise seen from the front).
  frontFacing = dot(ng, dir) <= 0.f;
  return frontFacing ? ng : -ng;
}

// The surface a ray from origin along dir meets at distance, with its material. The ray comes
// by reference: a vec3f by value is split over registers and reassembled on the stack.
[[gnu::always_inline]] inline const Material& describeHit(const FrameContext& frame,
                                                          float mipLevel, const HitIds& ids,
                                                          const vec3f& origin, const vec3f& dir,
                                                          float distance, SurfaceHit& hit) {
  const auto& instance = frame.instanceOf(ids.instID);
  const FrameContext::ModelView& model = frame.models[instance.modelBase + ids.geomID];
  const MeshState& mesh = *model.mesh;
  const uint32_t prim = ids.primID;
  const float u = ids.barycentric.x, v = ids.barycentric.y, w = 1.f - u - v;

  hit.position = origin + dir * distance;
  const vec3f ng = faceNormalToward(instance, ids.objectNormal, dir, hit.frontFacing);
  hit.geometricNormal = ng;
  hit.shadingNormal = ng;
  hit.tangent = {};
  hit.texcoord = {};
  hit.mipLevel = mipLevel;
  hit.color = {1, 1, 1, 1};
  // The index buffer is only read for per-vertex attributes: it is a cache miss per hit.
  if (!model.plain) {
    const vec3ui tri = mesh.indices[prim];
    if (!mesh.normals.empty()) {
      const vec3f n = cornerNormal(mesh.normals[tri.x], ids.objectNormal) * w +
                      cornerNormal(mesh.normals[tri.y], ids.objectNormal) * u +
                      cornerNormal(mesh.normals[tri.z], ids.objectNormal) * v;
      const vec3f worldNormal = normalize(instance.normalToWorld(n));
      if (std::isfinite(worldNormal.x) && dot(worldNormal, worldNormal) > 0.5f)
        hit.shadingNormal = dot(worldNormal, ng) < 0.f ? -worldNormal : worldNormal;
    }
    if (!mesh.texcoords.empty()) {
      const vec2f t0 = mesh.texcoords[tri.x], t1 = mesh.texcoords[tri.y],
                  t2 = mesh.texcoords[tri.z];
      hit.texcoord = {t0.x * w + t1.x * u + t2.x * v, t0.y * w + t1.y * u + t2.y * v};
      hit.tangent = instance.transform.xfmVector(textureTangent(mesh, tri, t0, t1, t2));
    }
    if (!mesh.colors.empty()) {
      const vec4f c0 = mesh.colors[tri.x], c1 = mesh.colors[tri.y], c2 = mesh.colors[tri.z];
      hit.color = {c0.x * w + c1.x * u + c2.x * v, c0.y * w + c1.y * u + c2.y * v,
                   c0.z * w + c1.z * u + c2.z * v, c0.w * w + c1.w * u + c2.w * v};
    }
  }
  return frame.material(model, prim);
}

}  // namespace tracer
