#include "render/PathTracer.h"

#include <algorithm>
#include <memory>

#include "render/BlockLayout.h"
#include "render/PrimaryRays.h"
#include "render/RayPackets.h"

namespace tracer {
namespace {

// Transparent surfaces a shadow ray passes before it counts as blocked: enough for a double
// glazed window seen through another, and a bound on the work one light sample can cost.
constexpr int kMaxShadowLayers = 8;

// Lanes of one tile: its blocks' paths are traced together, so the rays still going at each
// bounce fill whole packets across the tile instead of a part-filled one per block.
constexpr int kBlocksPerTile = kBlocksPerTileSide * kBlocksPerTileSide;
constexpr int kTileLanes = kBlocksPerTile * kLanes;

// Path state of every pixel of a tile, one array per field so packets are gathered cheaply.
struct TileScratch {
  // Current ray.
  vec3f origin[kTileLanes], direction[kTileLanes];
  // Closest hit of the current ray.
  float hitDistance[kTileLanes];
  // Kept whole per lane, so describeHit reads it in place instead of from a copy assembled
  // field by field (which stalls on store forwarding).
  HitIds hit[kTileLanes];
  // Path.
  vec3f throughput[kTileLanes], radiance[kTileLanes];
  float previousPdf[kTileLanes];  // solid-angle pdf of the BSDF sample that made the ray
  bool previousSpecular[kTileLanes];
  // The vertex that sampled the ray, when it has since passed straight through surfaces: its
  // light samples saw the lights from there, so BSDF hits on them are weighed from there too.
  vec3f previousVertex[kTileLanes];
  bool passedStraight[kTileLanes];
  Random random[kTileLanes] = {};
  PixelSample first[kTileLanes];
  int16_t pixelX[kTileLanes], pixelY[kTileLanes];
  // Surface at the current vertex.
  SurfaceHit surface[kTileLanes];
  const Material* material[kTileLanes];
  BsdfScratch bsdf[kTileLanes];
  // Shadow rays of one light-sample round.
  vec3f shadowDirection[kTileLanes], shadowContribution[kTileLanes];
  float shadowDistance[kTileLanes];
  // Light samples of one round, by surface index.
  vec3f lightPoint[kTileLanes];
  vec2f lightU[kTileLanes];
  LightSample lightSample[kTileLanes];
  // Shadow rays held up by transparent surfaces: the ray, where along it to go on from, and
  // what the surfaces passed so far let through.
  vec3f shadowOrigin[kTileLanes], shadowTransmission[kTileLanes];
  float shadowNear[kTileLanes], shadowFar[kTileLanes];
  uint16_t pendingShadows[kTileLanes];
  // The first hit's direct light: what its light samples would bring unblocked, and what their
  // shadow rays let through (summed over the colour channels).
  float directSampled[kTileLanes], directReached[kTileLanes];

  uint16_t active[kTileLanes], surfaceLanes[kTileLanes], shadowLanes[kTileLanes];
  int activeCount = 0, surfaceCount = 0, shadowCount = 0;
};

TileScratch& scratch() {
  thread_local std::unique_ptr<TileScratch> perThread;
  if (!perThread) perThread = std::make_unique<TileScratch>();
  return *perThread;
}

// How far off a surface the rays that leave it start: beyond the rounding error of the hit's
// position, which grows with its coordinates and with how far the ray that found it travelled
// (its origin, direction and hit distance are rounded), by some 17 units in the last place of
// their sum. No further: a model far from the origin would otherwise start its shadow rays over
// what casts the shadows (1e-4 of the coordinates lifted them a metre, ten kilometres out).
float surfaceOffset(vec3f p, float distance) {
  return 2e-6f * (std::max(std::abs(p.x), std::max(std::abs(p.y), std::abs(p.z))) + distance);
}

class TileRenderer {
 public:
  TileRenderer(const FrameContext& frame, FrameBuffer& fb, TileScratch& s)
      : frame_(frame), fb_(fb), s_(s), renderer_(*frame.renderer),
        hitsMeetLights_(std::any_of(frame.lights.begin(), frame.lights.end(),
                                    [](const auto& light) { return !light->atInfinity; })),
        everyLight_(frame.renderer->lightSamples < 0 ||
                    frame.renderer->lightSamples >= int(frame.lights.size())),
        perLight_(samplesPerLight(frame)), perSample_(1.f / perLight_) {}

  void run(int tileX, int tileY, int frameIndex) {
    s_.activeCount = 0;
    for (int block = 0; block < kBlocksPerTile; ++block) {
      generateCameraRays(tileX * kBlocksPerTileSide + block % kBlocksPerTileSide,
                         tileY * kBlocksPerTileSide + block / kBlocksPerTileSide,
                         block * kLanes, frameIndex);
    }
    const int maxDepth = std::max(1, renderer_.maxPathLength);
    for (int depth = 0; depth < maxDepth && s_.activeCount > 0; ++depth) {
      firstVertex_ = depth == 0;
      intersectActive(depth == 0);
      setUpSurfaces(depth);
      const bool continues = depth + 1 < maxDepth;
      sampleLights(continues);
      continuePaths(depth, continues);
    }
    for (int i = 0; i < kTileLanes; ++i) {
      // One non-finite sample would poison the running mean for good; it counts as black.
      const vec3f L = s_.radiance[i];
      const bool finite = std::isfinite(L.x + L.y + L.z);
      PixelSample& p = s_.first[i];
      p.color.x = finite ? L.x : 0.f;
      p.color.y = finite ? L.y : 0.f;
      p.color.z = finite ? L.z : 0.f;
      const float sampled = s_.directSampled[i];
      p.visibility = sampled > 0.f && std::isfinite(sampled) ? s_.directReached[i] / sampled : 0.f;
    }
    fb_.writeSamples(s_.pixelX, s_.pixelY, s_.first, kTileLanes);
  }

 private:
  // Pixels outside the image still get a ray so that the camera writes each packet straight
  // into the path state; they are just never traced.
  void generateCameraRays(int blockX, int blockY, int blockLane, int frameIndex) {
    const PixelSampler sampler = pixelSampler(fb_, *frame_.camera, renderer_.pixelFilter, true);
    CameraSample samples[kPacket];
    alignas(64) float lanes[6][kPacket];
    const RayLanes rays{lanes[0], lanes[1], lanes[2], lanes[3], lanes[4], lanes[5]};
    for (int packet = 0; packet < kPacketsPerBlock; ++packet) {
      const int first = blockLane + packet * kPacket;
      for (int k = 0; k < kPacket; ++k) {
        const int lane = first + k;
        const int x = pixelXOf(blockX, packet, k), y = pixelYOf(blockY, packet, k);
        const bool inside = x < fb_.width() && y < fb_.height();
        s_.pixelX[lane] = inside ? int16_t(x) : int16_t(-1);
        s_.pixelY[lane] = int16_t(y);
        samples[k] = sampler.sample(x, y, frameIndex, s_.random[lane]);
        s_.throughput[lane] = {1, 1, 1};
        s_.radiance[lane] = {};
        s_.previousPdf[lane] = 0.f;
        s_.previousSpecular[lane] = true;  // camera rays see lights without MIS
        s_.passedStraight[lane] = false;
        s_.directSampled[lane] = 0.f;
        s_.directReached[lane] = 0.f;
        s_.first[lane] = PixelSample{};
        s_.first[lane].color.w = 1.f;
        if (inside) s_.active[s_.activeCount++] = uint16_t(lane);
      }
      frame_.camera->generateRays(samples, kPacket, rays);
      for (int k = 0; k < kPacket; ++k) {
        s_.origin[first + k] = {lanes[0][k], lanes[1][k], lanes[2][k]};
        s_.direction[first + k] = {lanes[3][k], lanes[4][k], lanes[5][k]};
      }
    }
  }

  void intersectActive(bool coherent) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT
                             : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    for (int base = 0; base < s_.activeCount; base += kPacket) {
      alignas(64) RTCRayHit16 packet;
      alignas(64) int valid[kPacket];
      const int n = std::min(kPacket, s_.activeCount - base);
      for (int k = 0; k < kPacket; ++k) {
        valid[k] = k < n ? -1 : 0;
        const int lane = k < n ? s_.active[base + k] : s_.active[base];
        setRay(packet, k, s_.origin[lane], s_.direction[lane]);
      }
      rtcIntersect16(valid, frame_.scene, &context, &packet);
      for (int k = 0; k < n; ++k) {
        const int lane = s_.active[base + k];
        s_.hitDistance[lane] = hasHit(packet, k) ? packet.ray.tfar[k] : kInfinity;
        s_.hit[lane] = hitIds(packet, k);
      }
    }
  }

  // Radiance of the lights the ray meets before its hit (or, escaping, at infinity), weighted
  // against BSDF sampling.
  vec3f lightsAlongRay(int lane, bool cameraRay) const {
    vec3f sum{};
    const bool escaped = s_.hitDistance[lane] == kInfinity;
    if (!escaped && !hitsMeetLights_) return sum;
    for (const auto& light : frame_.lights) {
      if ((cameraRay && !light->visible) || (light->atInfinity && !escaped)) continue;
      float lightPdf = 0.f;
      const vec3f L =
          light->eval(s_.origin[lane], s_.direction[lane], s_.hitDistance[lane], lightPdf);
      if (isBlack(L)) continue;
      if (s_.previousSpecular[lane] || leftToBsdfRays(*light)) {
        sum += L;
        continue;
      }
      if (s_.passedStraight[lane]) {
        // The same line from further back meets the light at the same point.
        float fromVertex = 0.f;
        light->eval(s_.previousVertex[lane], s_.direction[lane], kInfinity, fromVertex);
        if (fromVertex > 0.f) lightPdf = fromVertex;
      }
      const float weight = powerHeuristic(s_.previousPdf[lane], lightPdf * perLight_);
      sum += L * weight;
    }
    return sum;
  }

  // Vertices that continue their path sample this light by their BSDF ray alone; only a path's
  // last vertex, which has no BSDF ray, gives it a light sample (counted in full). Where each
  // vertex picks one light at random, every light stays in the pick.
  bool leftToBsdfRays(const Light& light) const {
    return everyLight_ && light.sameInEveryDirection;
  }

  // Expected number of light samples each light receives at a vertex.
  static float samplesPerLight(const FrameContext& frame) {
    const int n = int(frame.lights.size());
    const int samples = frame.renderer->lightSamples;
    if (n == 0) return 0.f;
    return samples < 0 || samples >= n ? 1.f : float(samples) / float(n);
  }

  [[gnu::always_inline]] const Material& describe(const HitIds& ids, const vec3f& origin,
                                                 const vec3f& dir, float distance,
                                                 SurfaceHit& hit) const {
    return describeHit(frame_, renderer_.mipMapBias, ids, origin, dir, distance, hit);
  }

  void setUpSurfaces(int depth) {
    s_.surfaceCount = 0;
    for (int a = 0; a < s_.activeCount; ++a) {
      const int lane = s_.active[a];
      const vec3f dir = s_.direction[lane];
      const vec3f L = lightsAlongRay(lane, depth == 0);
      s_.radiance[lane] += s_.throughput[lane] * L;
      if (s_.hitDistance[lane] == kInfinity) {
        if (depth == 0) {
          const vec4f bg = renderer_.backgroundColor;
          if (!frame_.backgroundHidden) s_.radiance[lane] += vec3f{bg.x, bg.y, bg.z};
          s_.first[lane].color.w = frame_.backgroundHidden || !isBlack(L) ? 1.f : bg.w;
          s_.first[lane].albedo = s_.radiance[lane];
        }
        continue;
      }
      SurfaceHit& hit = s_.surface[lane];
      const Material& material =
          describe(s_.hit[lane], s_.origin[lane], s_.direction[lane], s_.hitDistance[lane], hit);
      const vec3f ns = hit.shadingNormal;
      s_.material[lane] = &material;
      const vec3f wo = -dir;
      if (material.emits) s_.radiance[lane] += s_.throughput[lane] * material.emission(hit, wo);
      material.prepare(hit, wo, s_.bsdf[lane]);
      if (depth == 0) {
        PixelSample& first = s_.first[lane];
        first.depth = s_.hitDistance[lane];
        first.normal = ns;
        first.albedo = material.albedo(hit);
      }
      s_.surfaceLanes[s_.surfaceCount++] = uint16_t(lane);
    }
  }

  // Next-event estimation: one round per light sample, each round one shadow packet pass.
  // Light samples share the direct light with BSDF rays by multiple importance sampling, unless
  // the path ends here and no BSDF ray will look for the lights.
  void sampleLights(bool bsdfRayFollows) {
    const int lightCount = int(frame_.lights.size());
    if (lightCount == 0 || s_.surfaceCount == 0) return;
    const int rounds = everyLight_ ? lightCount : renderer_.lightSamples;
    for (int round = 0; round < rounds; ++round) {
      s_.shadowCount = 0;
      if (everyLight_) {
        // Every point samples the same light: one call for the whole round.
        const Light& light = *frame_.lights[round];
        const bool left = leftToBsdfRays(light);
        if (left && bsdfRayFollows) continue;
        for (int a = 0; a < s_.surfaceCount; ++a) {
          const int lane = s_.surfaceLanes[a];
          s_.lightPoint[a] = s_.surface[lane].position;
          s_.lightU[a] = s_.random[lane].uniform2();
        }
        light.sampleAll(s_.lightPoint, s_.lightU, s_.lightSample, s_.surfaceCount);
        for (int a = 0; a < s_.surfaceCount; ++a)
          addShadowRay(s_.surfaceLanes[a], s_.lightSample[a], bsdfRayFollows, !left);
      } else {
        for (int a = 0; a < s_.surfaceCount; ++a) {
          const int lane = s_.surfaceLanes[a];
          Random& random = s_.random[lane];
          const int index = std::min(lightCount - 1, int(random.uniform() * lightCount));
          const LightSample ls =
              frame_.lights[index]->sample(s_.surface[lane].position, random.uniform2());
          addShadowRay(lane, ls, bsdfRayFollows, true);
        }
      }
      traceShadows();
    }
  }

  // The shadow ray of a light sample at lane's vertex, unless the light sample brings nothing.
  // `sampledBefore`: the vertex before, if any, sampled this light too.
  [[gnu::always_inline]] void addShadowRay(int lane, const LightSample& ls, bool bsdfRayFollows,
                                           bool sampledBefore) {
    if (ls.pdf <= 0.f || isBlack(ls.weight)) return;
    const SurfaceHit& hit = s_.surface[lane];
    const Material& material = *s_.material[lane];
    if (material.reflectsOnly && !(dot(ls.direction, hit.sideNormal) > 0.f)) return;
    // The vertex before sampled the lights behind a see-through sheet through it already (only
    // a frame with see-through surfaces has such sheets).
    if (frame_.seeThroughMask != 0 && sampledBefore && !s_.previousSpecular[lane] &&
        material.transmitsStraight() && dot(ls.direction, hit.geometricNormal) < 0.f)
      return;
    float bsdfPdf = 0.f;
    const vec3f f = material.eval(hit, s_.bsdf[lane], ls.direction, bsdfPdf);
    if (isBlack(f)) return;
    const float weight = ls.pdf == kInfinity || !bsdfRayFollows
                             ? 1.f
                             : powerHeuristic(ls.pdf * perLight_, bsdfPdf);
    const int shadow = s_.shadowCount++;
    s_.shadowLanes[shadow] = uint16_t(lane);
    s_.shadowDirection[shadow] = ls.direction;
    s_.shadowDistance[shadow] = ls.distance;
    s_.shadowContribution[shadow] = s_.throughput[lane] * f * ls.weight * (weight * perSample_);
    if (firstVertex_) s_.directSampled[lane] += channelSum(s_.shadowContribution[shadow]);
  }

  static float channelSum(vec3f c) { return c.x + c.y + c.z; }

  // Light a shadow ray let through reaches its lane's radiance (and, from the first hit, the
  // visibility guide).
  void addReached(int lane, vec3f light) {
    s_.radiance[lane] += light;
    if (firstVertex_) s_.directReached[lane] += channelSum(light);
  }

  // Where a ray leaving lane's hit along dir starts: off the face on the side it leaves by. A
  // direction the smooth surface faces but its face does not (or barely: the lift fades in, so
  // that no other occluder switches on or off) leaves from the smooth surface.
  vec3f leavingPoint(int lane, const SurfaceHit& hit, vec3f dir) const {
    const vec3f ng = hit.geometricNormal;
    const float up = dot(dir, ng);
    const bool reflected = dot(dir, hit.sideNormal) >= 0.f;
    const float offset = surfaceOffset(hit.position, s_.hitDistance[lane]);
    vec3f origin = hit.position + ng * (reflected ? offset : -offset);
    constexpr float kLiftFadeCos = 0.1f;
    if (reflected && up < kLiftFadeCos) {
      const float share = std::min(1.f, (kLiftFadeCos - up) * (1.f / kLiftFadeCos));
      origin += smoothSurfaceLift(frame_, s_.hit[lane], ng) * share;
    }
    return origin;
  }

  // Shadow rays first ask the opaque geometry whether anything blocks them: that settles most
  // of them. Where the frame has see-through surfaces, the rays nothing opaque blocks go on
  // through traceTransparent(), which sees only the geometry that may let them pass.
  void traceShadows() {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    const uint32_t seeThrough = frame_.seeThroughMask;
    int pending = 0;
    for (int base = 0; base < s_.shadowCount; base += kPacket) {
      alignas(64) RTCRay16 packet;
      alignas(64) int valid[kPacket];
      const int n = std::min(kPacket, s_.shadowCount - base);
      for (int k = 0; k < kPacket; ++k) {
        valid[k] = k < n ? -1 : 0;
        const int shadow = base + (k < n ? k : 0);
        const int lane = s_.shadowLanes[shadow];
        const SurfaceHit& hit = s_.surface[lane];
        const vec3f dir = s_.shadowDirection[shadow];
        s_.shadowOrigin[shadow] = leavingPoint(lane, hit, dir);
        s_.shadowNear[shadow] = 0.f;
        s_.shadowFar[shadow] = s_.shadowDistance[shadow] == kInfinity
                                   ? kInfinity
                                   : s_.shadowDistance[shadow] * (1.f - 1e-4f);
        setRay(packet, k, s_.shadowOrigin[shadow], dir, 0.f, s_.shadowFar[shadow], ~seeThrough);
      }
      rtcOccluded16(valid, frame_.scene, &context, &packet);
      for (int k = 0; k < n; ++k) {
        const int shadow = base + k;
        if (packet.tfar[k] == -kInfinity) continue;  // Embree marks occlusion this way
        if (seeThrough != 0) {
          s_.shadowTransmission[shadow] = {1, 1, 1};
          s_.pendingShadows[pending++] = uint16_t(shadow);
        } else {
          addReached(s_.shadowLanes[shadow], s_.shadowContribution[shadow]);
        }
      }
    }
    if (pending > 0) traceTransparent(pending);
  }

  // Follows the pending shadow rays from see-through surface to see-through surface, in
  // packets, multiplying what each lets straight through, until they reach the light, meet a
  // surface that passes nothing or have passed kMaxShadowLayers surfaces (then they count as
  // blocked).
  void traceTransparent(int pending) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    const uint32_t seeThrough = frame_.seeThroughMask;
    for (int layer = 0; layer < kMaxShadowLayers && pending > 0; ++layer) {
      // Rays still held up are packed to the front of the list as it is walked; a packet's
      // entries are read before any of them are overwritten.
      int stillPending = 0;
      for (int base = 0; base < pending; base += kPacket) {
        alignas(64) RTCRayHit16 packet;
        alignas(64) int valid[kPacket];
        const int n = std::min(kPacket, pending - base);
        for (int k = 0; k < kPacket; ++k) {
          valid[k] = k < n ? -1 : 0;
          const int shadow = s_.pendingShadows[base + (k < n ? k : 0)];
          setRay(packet, k, s_.shadowOrigin[shadow], s_.shadowDirection[shadow],
                 s_.shadowNear[shadow], s_.shadowFar[shadow], seeThrough);
        }
        rtcIntersect16(valid, frame_.scene, &context, &packet);
        for (int k = 0; k < n; ++k) {
          const int shadow = s_.pendingShadows[base + k];
          vec3f& transmission = s_.shadowTransmission[shadow];
          if (!hasHit(packet, k)) {
            addReached(s_.shadowLanes[shadow], s_.shadowContribution[shadow] * transmission);
            continue;
          }
          const vec3f dir = s_.shadowDirection[shadow];
          const float t = packet.ray.tfar[k];
          SurfaceHit hit;
          const Material& material =
              describe(hitIds(packet, k), s_.shadowOrigin[shadow], dir, t, hit);
          transmission *= material.straightTransmission(hit, -dir);
          if (isBlack(transmission)) continue;
          s_.shadowNear[shadow] = t + surfaceOffset(hit.position, t);
          s_.pendingShadows[stillPending++] = uint16_t(shadow);
        }
      }
      pending = stillPending;
    }
  }

  void continuePaths(int depth, bool mayContinue) {
    s_.activeCount = 0;
    if (!mayContinue) return;
    for (int a = 0; a < s_.surfaceCount; ++a) {
      const int lane = s_.surfaceLanes[a];
      Random& random = s_.random[lane];
      const SurfaceHit& hit = s_.surface[lane];
      const vec2f u = random.uniform2();
      const BsdfSample bs =
          s_.material[lane]->sample(hit, -s_.direction[lane], s_.bsdf[lane], u, random.uniform());
      if (bs.pdf <= 0.f || isBlack(bs.weight)) continue;
      vec3f throughput = s_.throughput[lane] * bs.weight;
      if (depth + 1 >= renderer_.roulettePathLength) {
        const float survive = std::min(0.95f, maxComponent(throughput));
        if (!(random.uniform() < survive)) continue;
        throughput *= 1.f / survive;
      }
      s_.origin[lane] = leavingPoint(lane, hit, bs.direction);
      s_.direction[lane] = bs.direction;
      s_.throughput[lane] = throughput;
      // Light seen through a surface that passes it straight on was also found by the shadow
      // rays of the vertex before: it stays weighed against that vertex's light samples. A
      // camera ray has no light samples: through a rough sheet it weighs the lights against
      // the sheet's own.
      if (bs.straight && (bs.specular || !s_.previousSpecular[lane])) {
        s_.passedStraight[lane] = true;
      } else {
        s_.previousPdf[lane] = bs.pdf;
        s_.previousSpecular[lane] = bs.specular;
        s_.previousVertex[lane] = hit.position;
        s_.passedStraight[lane] = false;
      }
      s_.active[s_.activeCount++] = uint16_t(lane);
    }
  }

  const FrameContext& frame_;
  FrameBuffer& fb_;
  TileScratch& s_;
  const RendererState& renderer_;
  const bool hitsMeetLights_;  // some light lies at a finite distance, so a hit ray may meet it
  const bool everyLight_;      // each vertex samples every light, one round per light
  const float perLight_;       // samplesPerLight()
  const float perSample_;      // the weight of one light sample: 1 / perLight_
  bool firstVertex_ = true;    // the vertices being shaded are the camera rays' hits
};

}  // namespace

void renderTile(const FrameContext& frame, FrameBuffer& fb, int tileX, int tileY, int frameIndex) {
  if (frame.renderer->primaryOnly) {
    renderPrimaryTile(frame, fb, tileX, tileY, frameIndex);
    return;
  }
  TileRenderer(frame, fb, scratch()).run(tileX, tileY, frameIndex);
}

}  // namespace tracer
