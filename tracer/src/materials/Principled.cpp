#include "materials/Principled.h"

#include "materials/Microfacet.h"
#include "materials/MicrofacetEnergy.h"
#include "materials/TextureMap.h"
#include "core/Sampling.h"

namespace tracer {
namespace {

using namespace microfacet;

vec3f clamp01(vec3f c) {
  return {std::clamp(c.x, 0.f, 1.f), std::clamp(c.y, 0.f, 1.f), std::clamp(c.z, 0.f, 1.f)};
}
vec3f sqrtColor(vec3f c) { return {std::sqrt(c.x), std::sqrt(c.y), std::sqrt(c.z)}; }
vec3f powColor(vec3f c, float e) { return {std::pow(c.x, e), std::pow(c.y, e), std::pow(c.z, e)}; }
float average(vec3f c) { return (c.x + c.y + c.z) * (1.f / 3.f); }

// The shading normal n tilted toward the geometric normal ng, in the plane of the two, just as
// far as it takes for the mirror direction of wo about it to leave the surface: interpolated
// normals face away from the viewer near silhouettes, where the surface would otherwise
// reflect nothing (black pixels) or mirror light from below the geometry. ng faces wo. A
// surface without glossy lobes only needs to face the viewer, which nearly every one does: that
// check stays inline.
vec3f tiltedTowardViewer(vec3f n, vec3f ng, vec3f wo);
inline vec3f facingViewer(vec3f n, vec3f ng, vec3f wo, bool glossy) {
  if (!glossy && dot(n, wo) > 0.f) return n;
  return tiltedTowardViewer(n, ng, wo);
}

vec3f tiltedTowardViewer(vec3f n, vec3f ng, vec3f wo) {
  const float woUp = dot(wo, ng);
  const float margin = std::min(0.9f * woUp, 0.01f);
  if (2.f * dot(n, wo) * dot(n, ng) - woUp >= margin) return n;
  const vec3f side = n - ng * dot(n, ng);
  const float sideLength = length(side);
  if (!(sideLength > 1e-6f)) return ng;
  const vec3f x = side * (1.f / sideLength);
  // With n = x sin(phi) + ng cos(phi) the mirror direction rises r cos(2 phi - a) above the
  // surface, a being the angle of wo from ng toward x: pick the largest phi that keeps it at
  // the margin.
  const float woSide = dot(wo, x);
  const float r = std::sqrt(woSide * woSide + woUp * woUp);
  const float phi =
      0.5f * (std::atan2(woSide, woUp) + std::acos(std::clamp(margin / r, -1.f, 1.f)));
  if (!(phi > 0.f)) return ng;
  return normalize(x * std::sin(phi) + ng * std::cos(phi));
}

// kMetalScattered: the light a rough metal's facets pass between them before it leaves.
enum Lobe { kCoat, kMetal, kMetalScattered, kSpecular, kDiffuse, kGlass, kLobeCount };

struct PrincipledParams {
  vec3f baseColor, transmissionColor, emissive;
  vec3f coatTint;  // what the coat lets through on its way in and out
  float diffuse, specular, ior, metallic, transmission, coat, coatIor, normalScale;
  float alpha, coatAlpha;
  bool thin;
  ThinSheetPass roughPass;  // a rough thin sheet's transmitted share by view angle
  bool onlyDiffuse;  // no coat, metal, glass or specular reflection
  std::shared_ptr<const TextureState> baseMap, transmissionMap, emissiveMap, normalMap;
};

// A shading point: its frame (after the normal map), the view direction in that frame, and the
// weight each lobe gets from the layers above it.
struct Layers {
  Frame frame{vec3f{0, 0, 1}};
  vec3f wo;                 // local, wo.z > 0 for any point that reflects at all
  vec3f base, glassTint;    // glassTint applies once per crossing of the surface
  float eta = 1.f;          // index on wo's side over the index on the other side
  vec3f weight[kLobeCount];
  float probability[kLobeCount] = {};
};

// A plain diffuse surface needs only its shading frame and colour: its vertices skip the
// layering (most surfaces of a model are such).
struct DiffuseVertex {
  Frame frame{vec3f{0, 0, 1}};
  vec3f weight;  // black where the surface reflects nothing toward the viewer
};

class Principled final : public Material {
 public:
  explicit Principled(PrincipledParams p) : p_(std::move(p)) {
    emits = !isBlack(p_.emissive);
    reflectsOnly = !(p_.transmission > 0.f);
  }

  // Both faces emit: the host's light-emitting surfaces have no preferred side.
  vec3f emission(const SurfaceHit& hit, vec3f) const override {
    return p_.emissive * mapRadiance(p_.emissiveMap.get(), hit);
  }

  // A thin sheet passes light on in the direction it came, a rough one spread around that
  // direction: shadow rays take the straight line for the whole lobe, so a glossy window
  // still lets the sun in. Solid glass bends light: that reaches through by BSDF rays only.
  bool transmitsStraight() const override { return p_.thin && p_.transmission > 0.f; }

  vec3f straightTransmission(const SurfaceHit& hit, vec3f wo) const override {
    if (!transmitsStraight()) return {};
    const Layers l = layersAt(hit, wo);
    if (l.wo.z <= 0.f) return {};
    // All that the lobe passes, so shadow rays carry what BSDF rays through the sheet would.
    const float pass = p_.alpha < kSmoothAlpha ? 1.f - reflectance(l.wo.z, l.eta)
                                               : p_.roughPass(l.wo.z);
    return l.weight[kGlass] * l.glassTint * pass;
  }

  vec3f albedo(const SurfaceHit& hit) const override {
    // The common plain diffuse surface needs none of the layering.
    if (p_.onlyDiffuse) return baseAt(hit) * p_.diffuse;
    const Layers l = layersAt(hit, hit.shadingNormal);
    return l.weight[kCoat] + l.weight[kMetal] * fresnelSchlick(l.base, 1.f) +
           l.weight[kMetalScattered] + l.weight[kSpecular] + l.weight[kDiffuse] +
           l.weight[kGlass] * l.glassTint * l.glassTint;
  }

  void prepare(const SurfaceHit& hit, vec3f wo, BsdfScratch& scratch) const override {
    if (p_.onlyDiffuse) {
      DiffuseVertex d;
      d.frame = Frame(facingViewer(shadingNormal(hit, wo), hit.geometricNormal, wo, false));
      d.weight = dot(wo, d.frame.n) > 0.f ? baseAt(hit) * p_.diffuse : vec3f{};
      scratch.emplace(d);
      return;
    }
    scratch.emplace(layersAt(hit, wo));
  }

  vec3f eval(const SurfaceHit& hit, const BsdfScratch& scratch, vec3f wi,
             float& pdf) const override {
    if (p_.onlyDiffuse) {
      const DiffuseVertex& d = scratch.as<DiffuseVertex>();
      pdf = 0.f;
      if (isBlack(d.weight)) return {};
      pdf = cosineHemispherePdf(dot(wi, d.frame.n));
      return onConsistentSide(hit, d.frame.n, wi) ? d.weight * pdf : vec3f{};
    }
    const Layers& l = scratch.as<Layers>();
    const vec3f f = evalRough(l, l.frame.toLocal(wi), pdf);
    return onConsistentSide(hit, l.frame.n, wi) ? f : vec3f{};
  }

  BsdfSample sample(const SurfaceHit& hit, vec3f, const BsdfScratch& scratch, vec2f u,
                    float uLobe) const override {
    BsdfSample s;
    if (p_.onlyDiffuse) {
      const DiffuseVertex& d = scratch.as<DiffuseVertex>();
      const vec3f wi = cosineSampleHemisphere(u);
      if (isBlack(d.weight) || !(wi.z > 0.f)) return s;
      s.direction = d.frame.toWorld(wi);
      if (!onConsistentSide(hit, d.frame.n, s.direction)) return s;
      s.pdf = cosineHemispherePdf(wi.z);
      s.weight = d.weight;
      return s;
    }
    const Layers& l = scratch.as<Layers>();
    int lobe = 0;
    float before = 0.f;
    for (; lobe < kLobeCount - 1; ++lobe) {
      if (uLobe < before + l.probability[lobe]) break;
      before += l.probability[lobe];
    }
    const float chosen = l.probability[lobe];
    if (chosen <= 0.f) return s;
    uLobe = std::clamp((uLobe - before) / chosen, 0.f, 0.99999994f);

    vec3f wi;
    if (isDelta(lobe)) {
      vec3f weight;
      if (!sampleDelta(l, lobe, uLobe, wi, weight, s.straight)) return s;
      s.direction = l.frame.toWorld(wi);
      if (!onConsistentSide(hit, l.frame.n, s.direction)) return s;
      s.weight = weight * (1.f / chosen);
      s.pdf = chosen;
      s.specular = true;
      return s;
    }
    if (!sampleRough(l, lobe, u, uLobe, wi)) return s;
    s.direction = l.frame.toWorld(wi);
    if (!onConsistentSide(hit, l.frame.n, s.direction)) return s;
    s.straight = p_.thin && lobe == kGlass && wi.z < 0.f;
    const vec3f f = evalRough(l, wi, s.pdf);
    if (s.pdf > 0.f) s.weight = f * (1.f / s.pdf);
    return s;
  }

 private:
  bool isDelta(int lobe) const {
    switch (lobe) {
      case kCoat: return p_.coatAlpha < kSmoothAlpha;
      case kDiffuse:
      case kMetalScattered: return false;
      default: return p_.alpha < kSmoothAlpha;
    }
  }

  // A direction counts as reflected or transmitted by the surface (sideNormal); the shading
  // normal may not turn one into the other, or light would leak through closed meshes.
  static bool onConsistentSide(const SurfaceHit& hit, vec3f shadingNormal, vec3f wi) {
    const float geometric = dot(wi, hit.sideNormal), shading = dot(wi, shadingNormal);
    return (geometric > 0.f) == (shading > 0.f) && geometric != 0.f;
  }

  vec3f shadingNormal(const SurfaceHit& hit, vec3f wo) const {
    const vec3f n = hit.shadingNormal;
    if (!p_.normalMap) return n;
    const vec4f t = p_.normalMap->sample(hit.texcoord, hit.mipLevel);
    const float sx = (2.f * t.x - 1.f) * p_.normalScale, sy = (2.f * t.y - 1.f) * p_.normalScale;
    const float sz = std::max(2.f * t.z - 1.f, 1e-3f);
    vec3f tangent = hit.tangent - n * dot(hit.tangent, n);
    tangent = dot(tangent, tangent) > 1e-12f ? normalize(tangent) : Frame(n).t;
    const vec3f bitangent = cross(n, tangent);
    const vec3f mapped = normalize(tangent * sx + bitangent * sy + n * sz);
    // A relief steep enough to face away from the viewer would shade black; keep the surface.
    return std::isfinite(mapped.x) && dot(mapped, wo) > 0.f ? mapped : n;
  }

  vec3f baseAt(const SurfaceHit& hit) const {
    return clamp01(p_.baseColor * vec3f{hit.color.x, hit.color.y, hit.color.z} *
                   mapColor(p_.baseMap.get(), hit));
  }

  Layers layersAt(const SurfaceHit& hit, vec3f woWorld) const {
    Layers l;
    l.frame = Frame(facingViewer(shadingNormal(hit, woWorld), hit.geometricNormal, woWorld, !p_.onlyDiffuse));
    l.wo = l.frame.toLocal(woWorld);
    const float cosO = std::clamp(l.wo.z, 0.f, 1.f);
    l.base = baseAt(hit);
    // A thin sheet has air on both sides: seen from its back it still reflects and passes
    // light as from its front, with no total internal reflection.
    l.eta = hit.frontFacing || p_.thin ? 1.f / p_.ior : p_.ior;
    if (p_.transmission > 0.f) {
      const vec3f transmissionColor =
          clamp01(p_.transmissionColor * mapColor(p_.transmissionMap.get(), hit));
      // A thin sheet tints once per pass; a solid tints on the way in and again on the way
      // out, so that light crossing it picks up the transmission colour once.
      l.glassTint = p_.thin ? transmissionColor : sqrtColor(transmissionColor);
    }

    // Terms that vanish are skipped: most surfaces of a model are plain diffuse.
    const float coatReflect =
        p_.coat > 0.f ? p_.coat * fresnelDielectric(cosO, 1.f / p_.coatIor) : 0.f;
    const vec3f under = p_.coatTint * (1.f - coatReflect);
    const vec3f dielectric = under * (1.f - p_.metallic);
    const vec3f opaque = dielectric * (1.f - p_.transmission);
    const float specularReflect =
        p_.specular > 0.f && p_.ior > 1.f ? p_.specular * fresnelDielectric(cosO, l.eta) : 0.f;
    l.weight[kCoat] = vec3f{1, 1, 1} * coatReflect;
    l.weight[kMetal] = under * p_.metallic;
    l.weight[kSpecular] = opaque * specularReflect;
    l.weight[kDiffuse] = opaque * l.base * ((1.f - specularReflect) * p_.diffuse);
    l.weight[kGlass] = dielectric * p_.transmission;
    compensateRoughLosses(l, cosO);

    if (l.wo.z <= 0.f) return l;  // seen from behind its shading normal: nothing to sample
    float total = 0.f;
    for (int k = 0; k < kLobeCount; ++k) {
      const vec3f tint = k == kMetal ? fresnelSchlick(l.base, cosO) : vec3f{1, 1, 1};
      l.probability[k] = std::max(0.f, average(l.weight[k] * tint));
      total += l.probability[k];
    }
    if (total > 0.f)
      for (float& p : l.probability) p /= total;
    return l;
  }

  // Rough reflections, and a rough thin sheet's reflection and transmission together, return
  // their whole weight. A rough metal gets a smooth lobe of the light its facets scatter more
  // than once, tinted by its colour at every bounce between them: scaling the single-scatter
  // lobe instead would triple its noise at roughness one. Refraction into solid glass keeps
  // its single-scattering losses.
  void compensateRoughLosses(Layers& l, float cosO) const {
    if (p_.alpha >= kSmoothAlpha) {
      const float kept = singleScatterAlbedo(cosO, p_.alpha);
      const float gain = 1.f / kept;
      if (p_.metallic > 0.f) {
        const float average = averageSingleScatterAlbedo(p_.alpha);
        // The series of bounces between facets, each passing the mean Schlick reflectance.
        const auto bounces = [average](float f0) {
          const float f = f0 * (20.f / 21.f) + 1.f / 21.f;
          return f * f * average / (1.f - f * (1.f - average));
        };
        const vec3f tint{bounces(l.base.x), bounces(l.base.y), bounces(l.base.z)};
        l.weight[kMetalScattered] = l.weight[kMetal] * tint * (1.f - kept);
      }
      l.weight[kSpecular] *= gain;
      if (p_.thin) {
        l.weight[kGlass] *= gain;
      }
    }
    if (p_.coatAlpha >= kSmoothAlpha) l.weight[kCoat] *= 1.f / singleScatterAlbedo(cosO, p_.coatAlpha);
  }

  float alphaOfLobe(int lobe) const { return lobe == kCoat ? p_.coatAlpha : p_.alpha; }

  // Sum over the glossy and diffuse lobes of BSDF x cosine at wi (local), and the density
  // with which sample() picks wi through any of them.
  vec3f evalRough(const Layers& l, vec3f wi, float& pdf) const {
    pdf = 0.f;
    vec3f sum{};
    const vec3f wo = l.wo;
    if (wo.z <= 0.f) return sum;
    for (int k = 0; k < kLobeCount; ++k) {
      if (l.probability[k] <= 0.f || isDelta(k)) continue;
      float lobePdf = 0.f;
      const vec3f f = evalLobe(l, k, wi, lobePdf);
      sum += l.weight[k] * f;
      pdf += l.probability[k] * lobePdf;
    }
    return sum;
  }

  vec3f evalLobe(const Layers& l, int lobe, vec3f wi, float& pdf) const {
    const vec3f wo = l.wo;
    if (lobe == kDiffuse) {
      pdf = cosineHemispherePdf(wi.z);
      return vec3f{1, 1, 1} * pdf;
    }
    if (lobe == kMetalScattered) {
      // Reciprocal: what each direction's single scattering misses, normalised so that the
      // lobe returns 1 - kept toward wo (its weight carries that).
      pdf = cosineHemispherePdf(wi.z);
      const float missed = 1.f - averageSingleScatterAlbedo(p_.alpha);
      if (pdf <= 0.f || missed < 1e-4f) return {};
      return vec3f{1, 1, 1} * (pdf * (1.f - singleScatterAlbedo(wi.z, p_.alpha)) / missed);
    }
    const float alpha = alphaOfLobe(lobe);
    if (lobe != kGlass || wi.z > 0.f) {
      if (wi.z <= 0.f) return {};
      const vec3f m = normalize(wo + wi);
      const float cosOM = dot(wo, m);
      if (cosOM <= 0.f) return {};
      // The macro-surface Fresnel already split the energy between the layers, so the
      // coat and specular lobes carry none of their own: each reflects at most its weight.
      const float lobeValue = D(m, alpha) * G2(wo, wi, alpha) / (4.f * wo.z);
      pdf = visibleNormalPdf(wo, m, alpha) / (4.f * cosOM);
      if (lobe == kMetal) return fresnelSchlick(l.base, cosOM) * lobeValue;
      if (lobe != kGlass) return vec3f{1, 1, 1} * lobeValue;
      const float reflect = reflectance(cosOM, l.eta);
      pdf *= reflect;
      return vec3f{1, 1, 1} * (reflect * lobeValue);
    }
    if (p_.thin) {
      // A rough sheet scatters light through itself as its reflection mirrored to the far side.
      const vec3f mirrored{wi.x, wi.y, -wi.z};
      const vec3f m = normalize(wo + mirrored);
      const float cosOM = dot(wo, m);
      if (cosOM <= 0.f) return {};
      const float pass = 1.f - reflectance(cosOM, l.eta);
      pdf = visibleNormalPdf(wo, m, alpha) / (4.f * cosOM) * pass;
      return l.glassTint * (pass * D(m, alpha) * G2(wo, mirrored, alpha) / (4.f * wo.z));
    }
    // Refraction through a rough interface (Walter et al.): etaT is the index ratio across.
    const float etaT = 1.f / l.eta;
    vec3f m = normalize(wo + wi * etaT);
    if (m.z < 0.f) m = -m;
    const float cosOM = dot(wo, m), cosIM = dot(wi, m);
    if (cosOM <= 0.f || cosIM >= 0.f) return {};
    const float denom = (cosIM + cosOM / etaT) * (cosIM + cosOM / etaT);
    if (denom <= 0.f) return {};
    const float pass = 1.f - fresnelDielectric(cosOM, l.eta);
    pdf = visibleNormalPdf(wo, m, alpha) * std::abs(cosIM) / denom * pass;
    // Radiance is compressed by etaT^2 on entering a denser medium.
    const float value = pass * D(m, alpha) * G2(wo, wi, alpha) * std::abs(cosIM * cosOM) /
                        (wo.z * denom * etaT * etaT);
    return l.glassTint * value;
  }

  float reflectance(float cosI, float eta) const {
    return p_.thin ? thinSlabReflectance(cosI, eta) : fresnelDielectric(cosI, eta);
  }

  bool sampleRough(const Layers& l, int lobe, vec2f u, float choice, vec3f& wi) const {
    if (lobe == kDiffuse || lobe == kMetalScattered) {
      wi = cosineSampleHemisphere(u);
      return wi.z > 0.f;
    }
    const float alpha = alphaOfLobe(lobe);
    const vec3f m = sampleVisibleNormal(l.wo, alpha, u);
    const float cosOM = dot(l.wo, m);
    if (cosOM <= 0.f) return false;
    wi = reflect(l.wo, m);
    if (lobe != kGlass) return wi.z > 0.f;
    // Reflect or transmit in proportion to the Fresnel reflectance at the sampled normal.
    if (choice < reflectance(cosOM, l.eta)) return wi.z > 0.f;
    if (p_.thin) {
      wi.z = -wi.z;
      return wi.z < 0.f;
    }
    return refract(l.wo, m, l.eta, wi) && wi.z < 0.f;
  }

  bool sampleDelta(const Layers& l, int lobe, float choice, vec3f& wi, vec3f& weight,
                   bool& straight) const {
    const vec3f mirror{-l.wo.x, -l.wo.y, l.wo.z};
    if (lobe != kGlass) {
      wi = mirror;
      weight = l.weight[lobe] * (lobe == kMetal ? fresnelSchlick(l.base, l.wo.z) : vec3f{1, 1, 1});
      return true;
    }
    if (choice < reflectance(l.wo.z, l.eta)) {
      wi = mirror;
      weight = l.weight[kGlass];
      return true;
    }
    if (p_.thin) {
      wi = -l.wo;
      weight = l.weight[kGlass] * l.glassTint;
      straight = true;
      return true;
    }
    if (!refract(l.wo, {0, 0, 1}, l.eta, wi)) return false;
    weight = l.weight[kGlass] * l.glassTint * (l.eta * l.eta);
    return true;
  }

  PrincipledParams p_;
};

float unitParam(const Params& params, const char* name, float fallback) {
  const float v = params.getFloat(name, fallback);
  return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : fallback;
}

}  // namespace

std::shared_ptr<const Material> makePrincipled(const Params& params) {
  PrincipledParams p;
  p.baseColor = clamp01(params.getVec3f("baseColor", {0.8f, 0.8f, 0.8f}));
  p.transmissionColor = clamp01(params.getVec3f("transmissionColor", {1, 1, 1}));
  const float intensity = params.getFloat("intensity", 1.f);
  p.emissive = params.getVec3f("emissiveColor", {0, 0, 0}) *
               (std::isfinite(intensity) ? std::max(0.f, intensity) : 0.f);
  p.diffuse = unitParam(params, "diffuse", 1.f);
  p.specular = unitParam(params, "specular", 1.f);
  p.metallic = unitParam(params, "metallic", 0.f);
  p.transmission = unitParam(params, "transmission", 0.f);
  p.coat = unitParam(params, "coat", 0.f);
  p.alpha = alphaOf(unitParam(params, "roughness", 0.f));
  p.coatAlpha = alphaOf(unitParam(params, "coatRoughness", 0.f));
  const float ior = params.getFloat("ior", 1.f), coatIor = params.getFloat("coatIor", 1.5f);
  // An index below one would be a medium thinner than vacuum; such values mean "no interface".
  p.ior = std::isfinite(ior) ? std::clamp(ior, 1.f, 10.f) : 1.f;
  p.coatIor = std::isfinite(coatIor) ? std::clamp(coatIor, 1.f, 10.f) : 1.5f;
  const float coatThickness = std::clamp(params.getFloat("coatThickness", 1.f), 0.f, 100.f);
  p.coatTint = vec3f{1, 1, 1} * (1.f - p.coat) +
               powColor(clamp01(params.getVec3f("coatColor", {1, 1, 1})), coatThickness) * p.coat;
  const float normalScale = params.getFloat("normal", 1.f);
  p.normalScale = std::isfinite(normalScale) ? std::clamp(normalScale, -100.f, 100.f) : 1.f;
  p.thin = params.getBool("thin", false);
  if (p.thin && p.transmission > 0.f && p.alpha >= kSmoothAlpha)
    p.roughPass = ThinSheetPass::of(p.alpha, 1.f / p.ior);
  p.onlyDiffuse = p.coat == 0.f && p.metallic == 0.f && p.transmission == 0.f &&
                  (p.specular == 0.f || p.ior == 1.f);
  p.baseMap = usableMap(params, "map_baseColor");
  p.transmissionMap = usableMap(params, "map_transmissionColor");
  p.emissiveMap = usableMap(params, "map_emissiveColor");
  p.normalMap = usableMap(params, "map_normal");
  return std::make_shared<Principled>(std::move(p));
}

}  // namespace tracer
