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

// The shading normal and albedo of lane k's hit, enough to see the shapes. A hit on a plain
// mesh reads only its face and IDs from the packet.
[[gnu::always_inline]] inline void shadeHit(const FrameContext& frame, float mipLevel,
                                            const RTCRayHit16& rays, int k, const vec3f& dir,
                                            PlainAlbedo& plain, vec3f& normal, vec3f& albedo) {
  const auto& instance = frame.instanceOf(rays.hit.instID[0][k]);
  const FrameContext::ModelView& model = frame.models[instance.modelBase + rays.hit.geomID[k]];
  const auto describe = [&](SurfaceHit& hit) -> const Material& {
    const vec3f origin{rays.ray.org_x[k], rays.ray.org_y[k], rays.ray.org_z[k]};
    return describeHit(frame, mipLevel, hitIds(rays, k), origin, dir, rays.ray.tfar[k], hit);
  };
  if (model.plain) {
    bool frontFacing;
    const vec3f objectNormal{rays.hit.Ng_x[k], rays.hit.Ng_y[k], rays.hit.Ng_z[k]};
    normal = faceNormalToward(instance, objectNormal, dir, frontFacing);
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

  int16_t xs[kLanes], ys[kLanes];
  PixelSample samples[kLanes];  // each lane written once below, over these defaults
  PlainAlbedo plain;
  for (int packet = 0; packet < kPacketsPerBlock; ++packet) {
    CameraSample cameraSamples[kPacket];
    alignas(64) int valid[kPacket];
    alignas(64) RTCRayHit16 rays;
    for (int k = 0; k < kPacket; ++k) {
      const int lane = packet * kPacket + k;
      const int x = pixelXOf(blockX, packet, k), y = pixelYOf(blockY, packet, k);
      const bool inside = x < fb.width() && y < fb.height();
      xs[lane] = inside ? int16_t(x) : int16_t(-1);
      ys[lane] = int16_t(y);
      valid[k] = inside ? -1 : 0;
      Random random;
      cameraSamples[k] = sampler.sample(x, y, frameIndex, random);
      setRayExtent(rays, k);
    }
    frame.camera->generateRays(cameraSamples, kPacket, rayLanes(rays.ray));
    rtcIntersect16(valid, frame.scene, &context, &rays);

    for (int k = 0; k < kPacket; ++k) {
      PixelSample& p = samples[packet * kPacket + k];
      if (!valid[k]) continue;
      if (!hasHit(rays, k)) {
        p.color = {backgroundRgb.x, backgroundRgb.y, backgroundRgb.z, backgroundAlpha};
        p.albedo = backgroundRgb;
      } else {
        const vec3f dir{rays.ray.dir_x[k], rays.ray.dir_y[k], rays.ray.dir_z[k]};
        vec3f normal, albedo;
        shadeHit(frame, renderer.mipMapBias, rays, k, dir, plain, normal, albedo);
        // Base colour times the cosine to the viewer.
        const vec3f shade = albedo * std::abs(dot(normal, dir));
        p.depth = rays.ray.tfar[k];
        p.normal = normal;
        p.albedo = albedo;
        p.color = {shade.x, shade.y, shade.z, 1.f};
      }
      // One non-finite sample would poison the running mean for good; it counts as black.
      if (!std::isfinite(p.color.x + p.color.y + p.color.z)) p.color = {0.f, 0.f, 0.f, p.color.w};
    }
  }
  fb.writeSamples(xs, ys, samples, kLanes);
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
