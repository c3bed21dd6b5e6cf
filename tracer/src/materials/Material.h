// Materials. A material is a small BSDF interface; each type ("principled", ...) lives in its
// own file and is registered by its type name in MaterialRegistry.cpp. The API object commits
// by asking the registry to build the BSDF from its parameters.
#pragma once

#include <memory>
#include <string>

#include "core/TypeTable.h"

namespace tracer {

// What a material sees at a hit. Directions point away from the surface; the normals face
// the side the ray came from.
struct SurfaceHit {
  vec3f position;
  vec3f geometricNormal;
  vec3f shadingNormal;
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
};

class Material {
 public:
  virtual ~Material() = default;
  // Hemispherical reflectance, written to the ALBEDO channel for the denoiser.
  virtual vec3f albedo(const SurfaceHit& hit) const = 0;
  // BSDF times the cosine at wi, and the solid-angle density with which sample() picks wi;
  // wo toward the viewer, wi toward the light. One call, because next-event estimation needs
  // both and they share all the set-up.
  virtual vec3f eval(const SurfaceHit& hit, vec3f wo, vec3f wi, float& pdf) const = 0;
  // u picks the direction within a lobe, uLobe the lobe (and reflection or refraction).
  virtual BsdfSample sample(const SurfaceHit& hit, vec3f wo, vec2f u, float uLobe) const = 0;
  // Emitted radiance toward wo.
  virtual vec3f emission(const SurfaceHit&, vec3f) const { return {}; }
};

const TypeTable<Material>& materialTypes();
using MaterialObject = TypedObject<Material, OSP_MATERIAL, materialTypes>;
// Used where a primitive has no material or the material was never committed.
std::shared_ptr<const Material> defaultMaterial();

}  // namespace tracer
