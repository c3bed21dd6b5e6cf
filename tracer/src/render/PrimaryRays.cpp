#include "render/PrimaryRays.h"

#include "render/BlockLayout.h"
#include "render/RayPackets.h"

namespace tracer {
namespace {

// Hits on a plain mesh (no vertex attributes) differ only in their face, and every hit on one
// side of one material has the same albedo: the first such hit works it out for the others.
struct PlainAlbedo {
  const Material* material = nullptr;
  bool frontFacing = true;
  vec3f albedo;
};

// The shading normal and albedo of lane k's hit, enough to see the shapes, and the cosine
// between normal and ray. A hit on a plain mesh reads only its face and IDs from the packet.
[[gnu::always_inline]] inline void shadeHit(const FrameContext& frame, float mipLevel,
                                            const RTCRayHit16& rays, int k, const vec3f& dir,
                                            PlainAlbedo& plain, vec3f& normal, vec3f& albedo,
                                            float& cosine) {
  const auto& instance = frame.instanceOf(rays.hit.instID[0][k]);
  const FrameContext::ModelView& model = frame.models[instance.modelBase + rays.hit.geomID[k]];
  const auto describe = [&](SurfaceHit& hit) -> const Material& {
    const vec3f origin{rays.ray.org_x[k], rays.ray.org_y[k], rays.ray.org_z[k]};
    return describeHit(frame, mipLevel, hitIds(rays, k), origin, dir, rays.ray.tfar[k], hit);
  };
  if (model.plain) {
    // The face's normal as faceNormalToward() turns it, with one dot product toward the ray
    // serving both the side and the cosine.
    const vec3f n = instance.normalToWorld({rays.hit.Ng_x[k], rays.hit.Ng_y[k], rays.hit.Ng_z[k]});
    const float lengthSquared = dot(n, n), toward = dot(n, dir);
    const float inverseLength = lengthSquared > 0.f ? 1.f / std::sqrt(lengthSquared) : 0.f;
    const bool frontFacing = toward <= 0.f;
    normal = n * (frontFacing ? inverseLength : -inverseLength);
    cosine = std::abs(toward) * inverseLength;
    const Material* material = &frame.material(model, rays.hit.primID[k]);
    if (material != plain.material || frontFacing != plain.frontFacing) {
      SurfaceHit hit;
      describe(hit);
      plain = {material, frontFacing, material->albedo(hit)};
    }
    albedo = plain.albedo;
    return;
  }
  SurfaceHit hit;
  const Material& material = describe(hit);
  normal = hit.shadingNormal;
  albedo = material.albedo(hit);
  cosine = std::abs(dot(normal, dir));
}

// One block: camera rays generated straight into Embree's packet, traced, shaded and written.
// No path state: these frames never bounce.
void renderBlock(const FrameContext& frame, const PixelSampler& sampler, FrameBuffer& fb,
                 int blockX, int blockY, int frameIndex) {
  const RendererState& renderer = *frame.renderer;
  const vec4f background = renderer.backgroundColor;
  const vec3f backgroundRgb =
      frame.backgroundHidden ? vec3f{} : vec3f{background.x, background.y, background.z};
  const float backgroundAlpha = frame.backgroundHidden ? 1.f : background.w;
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;

  // Every lane inside the frame is written whole below; the others are never read, so the
  // array is not filled with defaults first.
  union Lanes {
    Lanes() {}
    PixelSample at[kPacket];
  } lanes;
  PixelSample* samples = lanes.at;
  PlainAlbedo plain;
  for (int packet = 0; packet < kPacketsPerBlock; ++packet) {
    const int x0 = pixelXOf(blockX, packet, 0), y0 = pixelYOf(blockY, packet, 0);
    CameraSample cameraSamples[kPacket];
    alignas(64) int valid[kPacket];
    alignas(64) RTCRayHit16 rays;
    for (int k = 0; k < kPacket; ++k)
      valid[k] = x0 + k % 4 < fb.width() && y0 + k / 4 < fb.height() ? -1 : 0;
    sampler.samplePacket(x0, y0, frameIndex, cameraSamples);
    for (int k = 0; k < kPacket; ++k) setRayExtent(rays, k);
    frame.camera->generateRays(cameraSamples, kPacket, rayLanes(rays.ray));
    rtcIntersect16(valid, frame.scene, &context, &rays);

    for (int k = 0; k < kPacket; ++k) {
      PixelSample& p = samples[k];
      if (!valid[k]) continue;
      p.visibility = 0.f;
      vec4f color;
      if (!hasHit(rays, k)) {
        color = {backgroundRgb.x, backgroundRgb.y, backgroundRgb.z, backgroundAlpha};
        p.depth = kInfinity;
        p.normal = {};
        p.albedo = backgroundRgb;
      } else {
        const vec3f dir{rays.ray.dir_x[k], rays.ray.dir_y[k], rays.ray.dir_z[k]};
        vec3f normal, albedo;
        float cosine;
        shadeHit(frame, renderer.mipMapBias, rays, k, dir, plain, normal, albedo, cosine);
        // Base colour times the cosine to the viewer.
        const vec3f shade = albedo * cosine;
        p.depth = rays.ray.tfar[k];
        p.normal = normal;
        p.albedo = albedo;
        color = {shade.x, shade.y, shade.z, 1.f};
      }
      // One non-finite sample would poison the running mean for good; it counts as black.
      if (!std::isfinite(color.x + color.y + color.z)) color = {0.f, 0.f, 0.f, color.w};
      p.color = color;
    }
    fb.writePacket(x0, y0, samples);
  }
}

}  // namespace

void renderPrimaryTile(const FrameContext& frame, FrameBuffer& fb, int tileX, int tileY,
                       int frameIndex) {
  const PixelSampler sampler =
      pixelSampler(fb, *frame.camera, frame.renderer->pixelFilter, false);
  for (int by = 0; by < kBlocksPerTileSide; ++by)
    for (int bx = 0; bx < kBlocksPerTileSide; ++bx)
      renderBlock(frame, sampler, fb, tileX * kBlocksPerTileSide + bx,
                  tileY * kBlocksPerTileSide + by, frameIndex);
}

}  // namespace tracer
