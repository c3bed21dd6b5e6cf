#include "render/PrimaryRays.h"

#include "render/BlockLayout.h"
#include "render/RayPackets.h"

namespace tracer {
namespace {

// One block: camera rays generated straight into Embree's packet layout, traced, shaded and
// written. No path state: these frames never bounce.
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
  for (int packet = 0; packet < kPacketsPerBlock; ++packet) {
    CameraSample cameraSamples[kPacket];
    alignas(64) int valid[kPacket];
    for (int k = 0; k < kPacket; ++k) {
      const int lane = packet * kPacket + k;
      const int x = pixelXOf(blockX, packet, k), y = pixelYOf(blockY, packet, k);
      const bool inside = x < fb.width() && y < fb.height();
      xs[lane] = inside ? int16_t(x) : int16_t(-1);
      ys[lane] = int16_t(y);
      valid[k] = inside ? -1 : 0;
      Random random;
      cameraSamples[k] = sampler.sample(x, y, frameIndex, random);
    }
    vec3f origins[kPacket], directions[kPacket];
    frame.camera->generateRays(cameraSamples, kPacket, origins, directions);

    alignas(64) RTCRayHit16 rays;
    for (int k = 0; k < kPacket; ++k) setRay(rays, k, origins[k], directions[k]);
    rtcIntersect16(valid, frame.scene, &context, &rays);

    for (int k = 0; k < kPacket; ++k) {
      PixelSample& p = samples[packet * kPacket + k];
      if (!valid[k]) continue;
      if (!hasHit(rays, k)) {
        p.color = {backgroundRgb.x, backgroundRgb.y, backgroundRgb.z, backgroundAlpha};
        p.albedo = backgroundRgb;
      } else {
        const HitIds ids = hitIds(rays, k);
        SurfaceHit hit;
        const float distance = rays.ray.tfar[k];
        const Material& material = describeHit(frame, renderer.mipMapBias, ids, origins[k],
                                               directions[k], distance, hit);
        // Base colour times the cosine to the viewer: enough to see the shapes.
        const vec3f albedo = material.albedo(hit);
        const vec3f shade = albedo * std::abs(dot(hit.shadingNormal, -directions[k]));
        p.depth = distance;
        p.normal = hit.shadingNormal;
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
