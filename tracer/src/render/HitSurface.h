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

// A vertex normal far from the face it shades was averaged across a hard edge (importers do
// that for files without normals): no smooth surface through the face bends that much, and
// interpolating it would shade wedges of the face as if they looked away from viewer and
// light. Such a corner takes the face's own normal, at the orientation the file gave it.
// Coarse smooth meshes stay smooth: a hexagonal column's normals lean 30 degrees, while a
// cube's corners lean at least 35 however the importer weighed the faces around them. Between
// the two the corner turns gradually, so corners of similar lean shade alike (no step between
// a face whose corner leans a degree more and its neighbour).
constexpr float kSmoothCornerCos = 0.8660f;  // 30 degrees: the vertex normal as it is
constexpr float kHardCornerCos = 0.8241f;    // 34.5 degrees: the face's normal

inline vec3f cornerNormal(vec3f vertexNormal, vec3f faceNormal) {
  const float d = dot(vertexNormal, faceNormal);
  const float n2 = dot(vertexNormal, vertexNormal), f2 = dot(faceNormal, faceNormal);
  if (d * d >= kSmoothCornerCos * kSmoothCornerCos * n2 * f2) return vertexNormal;
  const float scale = std::sqrt(n2 / f2);
  const vec3f face = faceNormal * std::copysign(scale, d);
  const float c = std::abs(d) / std::sqrt(n2 * f2);
  if (!(c > kHardCornerCos)) return face;
  const float t = (c - kHardCornerCos) * (1.f / (kSmoothCornerCos - kHardCornerCos));
  const float keep = t * t * (3.f - 2.f * t);  // eases in and out: no kink at either end
  return vertexNormal * keep + face * (1.f - keep);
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
  const Material& material = frame.material(model, prim);

  hit.position = origin + dir * distance;
  const vec3f ng = faceNormalToward(instance, ids.objectNormal, dir, hit.frontFacing);
  hit.geometricNormal = ng;
  hit.shadingNormal = ng;
  hit.sideNormal = ng;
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
      if (std::isfinite(worldNormal.x) && dot(worldNormal, worldNormal) > 0.5f) {
        hit.shadingNormal = dot(worldNormal, ng) < 0.f ? -worldNormal : worldNormal;
        // An opaque face stands for the smooth surface its normals describe wherever the
        // viewer sees that surface's front (see smoothSurfaceLift).
        if (material.reflectsOnly && dot(hit.shadingNormal, dir) < 0.f)
          hit.sideNormal = hit.shadingNormal;
      }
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
  return material;
}

// From a point of a smooth-shaded face to the smooth surface its corner normals describe, in
// world space (after Hanika, "Hacking the shadow terminator"): the barycentric mean of the
// point's projections onto the tangent planes at the corners. On a coarse sphere the faces lie
// inside the sphere their normals describe; a ray toward a light the smooth surface faces but
// the face does not starts from there, so it is not blocked by the face itself and the
// neighbouring facets, and the terminator follows the shading instead of stepping from facet
// to facet. Zero on flat faces and where the surface is concave (the projections fall behind
// the face).
inline vec3f smoothSurfaceLift(const FrameContext& frame, const HitIds& ids, vec3f outward) {
  const auto& instance = frame.instanceOf(ids.instID);
  const FrameContext::ModelView& model = frame.models[instance.modelBase + ids.geomID];
  const MeshState& mesh = *model.mesh;
  if (mesh.normals.empty()) return {};
  const vec3ui tri = mesh.indices[ids.primID];
  const float u = ids.barycentric.x, v = ids.barycentric.y, w = 1.f - u - v;
  const vec3f corners[3] = {mesh.positions[tri.x], mesh.positions[tri.y], mesh.positions[tri.z]};
  const vec3f normals[3] = {mesh.normals[tri.x], mesh.normals[tri.y], mesh.normals[tri.z]};
  const float weights[3] = {w, u, v};
  const vec3f p = corners[0] * w + corners[1] * u + corners[2] * v;
  vec3f lift{};
  for (int i = 0; i < 3; ++i) {
    const vec3f n = cornerNormal(normals[i], ids.objectNormal);
    const float n2 = dot(n, n);
    if (!(n2 > 0.f)) return {};
    lift += n * (weights[i] * dot(corners[i] - p, n) / n2);
  }
  const vec3f world = instance.identity ? lift : instance.transform.xfmVector(lift);
  return std::isfinite(world.x + world.y + world.z) && dot(world, outward) > 0.f ? world
                                                                                : vec3f{};
}

}  // namespace tracer
