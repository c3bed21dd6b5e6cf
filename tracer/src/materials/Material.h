// Materials. A material is a small BSDF interface; each type ("principled", ...) lives in its
// own file and is registered by its type name in MaterialRegistry.cpp. The API object commits
// by asking the registry to build the BSDF from its parameters.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "core/TypeTable.h"

namespace tracer {

// What a material sees at a hit. Directions point away from the surface; the normals face
// the side the ray came from.
struct SurfaceHit {
  vec3f position;
  vec3f geometricNormal;
  vec3f shadingNormal;
  // Decides whether a direction is reflected or transmitted: the geometric normal, but on a
  // coarse smooth-shaded face of a surface that only reflects, the interpolated normal of the
  // smooth surface the face stands for (rays toward such directions leave from that surface,
  // so the shadow terminator follows the smooth shading instead of the facets).
  vec3f sideNormal;
  vec3f tangent;  // direction of growing texture coordinate u; zero without coordinates
  vec2f texcoord;
  vec4f color{1, 1, 1, 1};  // vertex colour, white without one
  bool frontFacing = true;  // the ray arrived from outside (the side the winding faces)
  float mipLevel = 0.f;     // texture pyramid level for lookups at this hit
};

struct BsdfSample {
  vec3f direction;
  vec3f weight;  // eval / pdf
  float pdf = 0.f;
  bool specular = false;  // a delta lobe: no light sample can reach it
  // Passed through a surface that shadow rays cross by its straightTransmission (in the
  // direction it came, or for a rough sheet spread a little around it): the lights behind it
  // were already sampled from the vertex before, so the path weighs them from there.
  bool straight = false;
};

// What a material works out once per path vertex (its shading frame, texture lookups, lobe
// weights) and reuses for every light sample and for the path's continuation. Each material
// keeps its own trivially destructible record in it.
struct alignas(16) BsdfScratch {
  std::byte storage[224];

  template <typename T>
  T& emplace(const T& value) {
    static_assert(sizeof(T) <= sizeof(storage) && alignof(T) <= 16);
    static_assert(std::is_trivially_destructible_v<T>);
    return *new (storage) T(value);
  }
  template <typename T>
  const T& as() const {
    return *std::launder(reinterpret_cast<const T*>(storage));
  }
};

class Material {
 public:
  virtual ~Material() = default;
  // Hemispherical reflectance, written to the ALBEDO channel for the denoiser. It depends on
  // the hit only through its texture coordinates, tangent, vertex colour, mip level and side,
  // not where the hit is or which way it faces: hits alike in those share one albedo.
  virtual vec3f albedo(const SurfaceHit& hit) const = 0;
  // Fills `scratch` for the vertex at `hit` seen from wo (toward the viewer); eval and sample
  // below read it.
  virtual void prepare(const SurfaceHit& hit, vec3f wo, BsdfScratch& scratch) const = 0;
  // BSDF times the cosine at wi (toward the light), and the solid-angle density with which
  // sample() picks wi: next-event estimation needs both.
  virtual vec3f eval(const SurfaceHit& hit, const BsdfScratch& scratch, vec3f wi,
                     float& pdf) const = 0;
  // u picks the direction within a lobe, uLobe the lobe (and reflection or refraction).
  virtual BsdfSample sample(const SurfaceHit& hit, vec3f wo, const BsdfScratch& scratch, vec2f u,
                            float uLobe) const = 0;
  // Emitted radiance toward wo; the kernels ask only materials that `emits`.
  virtual vec3f emission(const SurfaceHit&, vec3f) const { return {}; }
  bool emits = true;
  // What passes through the surface along -wo, all that sample() returns as `straight`:
  // shadow rays multiply it. Black for surfaces that block or bend light.
  virtual vec3f straightTransmission(const SurfaceHit&, vec3f) const { return {}; }
  // Whether straightTransmission can be anything but black, so frames without such materials
  // keep their all-or-nothing shadow rays.
  virtual bool transmitsStraight() const { return false; }
  // Reflects only: eval is black for every direction below the surface (sideNormal), so light
  // samples there are dropped before asking it (half of a whole-sky light's samples).
  bool reflectsOnly = false;
};

const TypeTable<Material>& materialTypes();
using MaterialObject = TypedObject<Material, OSP_MATERIAL, materialTypes>;
// Used where a primitive has no material or the material was never committed.
std::shared_ptr<const Material> defaultMaterial();

}  // namespace tracer
