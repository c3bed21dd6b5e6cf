#include "render/PathTracer.h"

#include <embree3/rtcore.h>

#include <memory>

#include "core/Sampling.h"

namespace tracer {
namespace {

constexpr int kPacket = 16;
// Paths run in blocks of 8x8 pixels (four packets of 4x4): the path state of a block stays in
// the first-level cache, while a frame buffer tile of 16x16 holds four blocks.
constexpr int kBlockSize = 8;
constexpr int kLanes = kBlockSize * kBlockSize;
constexpr int kBlocksPerTileSide = FrameBuffer::kTileSize / kBlockSize;
// Transparent surfaces a shadow ray passes before it counts as blocked: enough for a double
// glazed window seen through another, and a bound on the work one light sample can cost.
constexpr int kMaxShadowLayers = 8;

// Embree's record of a hit, for describeHit.
struct HitIds {
  uint32_t instID, geomID, primID;
  vec2f barycentric;
  vec3f objectNormal;
};

// Path state of every pixel of a tile, one array per field so packets are gathered cheaply.
struct TileScratch {
  // Current ray.
  vec3f origin[kLanes], direction[kLanes];
  // Closest hit of the current ray.
  float hitDistance[kLanes];
  // Kept whole per lane, so describeHit reads it in place instead of from a copy assembled
  // field by field (which stalls on store forwarding).
  HitIds hit[kLanes];
  // Path.
  vec3f throughput[kLanes], radiance[kLanes];
  float previousPdf[kLanes];  // solid-angle pdf of the BSDF sample that made the ray
  bool previousSpecular[kLanes];
  // The vertex that sampled the ray, when it has since passed straight through surfaces: its
  // light samples saw the lights from there, so BSDF hits on them are weighed from there too.
  vec3f previousVertex[kLanes];
  bool passedStraight[kLanes];
  Random random[kLanes] = {};
  PixelSample first[kLanes];
  int16_t pixelX[kLanes], pixelY[kLanes];
  // Surface at the current vertex.
  SurfaceHit surface[kLanes];
  const Material* material[kLanes];
  BsdfScratch bsdf[kLanes];
  // Shadow rays of one light-sample round.
  vec3f shadowDirection[kLanes], shadowContribution[kLanes];
  float shadowDistance[kLanes];
  // Shadow rays held up by transparent surfaces: the ray, where along it to go on from, and
  // what the surfaces passed so far let through.
  vec3f shadowOrigin[kLanes], shadowTransmission[kLanes];
  float shadowNear[kLanes], shadowFar[kLanes];
  uint16_t pendingShadows[kLanes];

  uint16_t active[kLanes], surfaceLanes[kLanes], shadowLanes[kLanes];
  int activeCount = 0, surfaceCount = 0, shadowCount = 0;
};

TileScratch& scratch() {
  thread_local std::unique_ptr<TileScratch> perThread;
  if (!perThread) perThread = std::make_unique<TileScratch>();
  return *perThread;
}

float offsetScale(vec3f p) {
  return 1e-4f * std::max(1.f, std::max(std::abs(p.x), std::max(std::abs(p.y), std::abs(p.z))));
}

// Sub-pixel position of a sample for the renderer's pixel filter.
vec2f filterOffset(uint32_t filter, Random& random) {
  if (filter == 0) return {0.5f, 0.5f};
  if (filter == 1) return random.uniform2();
  // Box-Muller, sigma half a pixel, cut at three sigma.
  const vec2f u = random.uniform2();
  const float r = std::min(1.5f, 0.5f * std::sqrt(-2.f * std::log(std::max(u.x, 1e-7f))));
  const float phi = 2.f * kPi * u.y;
  return {0.5f + r * std::cos(phi), 0.5f + r * std::sin(phi)};
}

// Object-space direction in which texture coordinate u grows over a triangle, for tangent-space
// normal maps; zero where the coordinates are degenerate.
vec3f textureTangent(const MeshState& mesh, vec3ui tri, vec2f t0, vec2f t1, vec2f t2) {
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

vec3f cornerNormal(vec3f vertexNormal, vec3f faceNormal) {
  const float d = dot(vertexNormal, faceNormal);
  const float n2 = dot(vertexNormal, vertexNormal), f2 = dot(faceNormal, faceNormal);
  if (d * d >= kHardEdgeCos * kHardEdgeCos * n2 * f2) return vertexNormal;
  return faceNormal * (std::copysign(std::sqrt(n2 / f2), d));
}

class TileRenderer {
 public:
  TileRenderer(const FrameContext& frame, FrameBuffer& fb, TileScratch& s)
      : frame_(frame), fb_(fb), s_(s), renderer_(*frame.renderer) {}

  void run(int blockX, int blockY, int frameIndex) {
    generateCameraRays(blockX, blockY, frameIndex);
    const int maxDepth = renderer_.primaryOnly ? 1 : std::max(1, renderer_.maxPathLength);
    for (int depth = 0; depth < maxDepth && s_.activeCount > 0; ++depth) {
      intersectActive(depth == 0);
      setUpSurfaces(depth);
      if (renderer_.primaryOnly) break;
      const bool continues = depth + 1 < maxDepth;
      sampleLights(continues);
      continuePaths(depth, continues);
    }
    for (int i = 0; i < kLanes; ++i) {
      // One non-finite sample would poison the running mean for good; it counts as black.
      const vec3f L = s_.radiance[i];
      const bool finite = std::isfinite(L.x + L.y + L.z);
      PixelSample& p = s_.first[i];
      p.color.x = finite ? L.x : 0.f;
      p.color.y = finite ? L.y : 0.f;
      p.color.z = finite ? L.z : 0.f;
    }
    fb_.writeSamples(s_.pixelX, s_.pixelY, s_.first, kLanes);
  }

 private:
  // Lanes run through the block in 4x4 packets so that each packet of camera rays is compact.
  // Pixels outside the image still get a ray (of a clamped pixel) so that the camera writes
  // each block straight into the path state; they are just never traced.
  void generateCameraRays(int blockX, int blockY, int frameIndex) {
    s_.activeCount = 0;
    const float invW = 1.f / float(fb_.width()), invH = 1.f / float(fb_.height());
    const bool usesLens = frame_.camera->usesLens;
    // Camera rays of a point filter through a pinhole, shaded without bounces, need no random
    // numbers at all; skipping the seeding is worth a few percent of a primary pass.
    const bool needsRandom = usesLens || renderer_.pixelFilter != 0 || !renderer_.primaryOnly;
    CameraSample samples[kPacket];
    for (int packet = 0; packet < kLanes / kPacket; ++packet) {
      const int first = packet * kPacket;
      for (int k = 0; k < kPacket; ++k) {
        const int lane = first + k;
        const int x = blockX * kBlockSize + (packet % 2) * 4 + k % 4;
        const int y = blockY * kBlockSize + (packet / 2) * 4 + k / 4;
        const bool inside = x < fb_.width() && y < fb_.height();
        s_.pixelX[lane] = inside ? int16_t(x) : int16_t(-1);
        s_.pixelY[lane] = int16_t(y);
        Random& random = s_.random[lane];
        if (needsRandom) random = Random(uint32_t(y * fb_.width() + x), uint32_t(frameIndex));
        const vec2f offset = filterOffset(renderer_.pixelFilter, random);
        samples[k] = {{(float(x) + offset.x) * invW, (float(y) + offset.y) * invH},
                      usesLens ? random.uniform2() : vec2f{0.5f, 0.5f}};
        s_.throughput[lane] = {1, 1, 1};
        s_.radiance[lane] = {};
        s_.previousPdf[lane] = 0.f;
        s_.previousSpecular[lane] = true;  // camera rays see lights without MIS
        s_.passedStraight[lane] = false;
        s_.first[lane] = PixelSample{};
        s_.first[lane].color.w = 1.f;
        if (inside) s_.active[s_.activeCount++] = uint16_t(lane);
      }
      frame_.camera->generateRays(samples, kPacket, &s_.origin[first], &s_.direction[first]);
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
        packet.ray.org_x[k] = s_.origin[lane].x;
        packet.ray.org_y[k] = s_.origin[lane].y;
        packet.ray.org_z[k] = s_.origin[lane].z;
        packet.ray.dir_x[k] = s_.direction[lane].x;
        packet.ray.dir_y[k] = s_.direction[lane].y;
        packet.ray.dir_z[k] = s_.direction[lane].z;
        packet.ray.tnear[k] = 0.f;
        packet.ray.tfar[k] = kInfinity;
        packet.ray.time[k] = 0.f;
        packet.ray.mask[k] = UINT32_MAX;
        packet.ray.id[k] = uint32_t(k);
        packet.ray.flags[k] = 0;
        packet.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
        packet.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
      }
      rtcIntersect16(valid, frame_.world->scene, &context, &packet);
      for (int k = 0; k < n; ++k) {
        const int lane = s_.active[base + k];
        const bool hit = packet.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID;
        s_.hitDistance[lane] = hit ? packet.ray.tfar[k] : kInfinity;
        s_.hit[lane] = {packet.hit.instID[0][k],
                        packet.hit.geomID[k],
                        packet.hit.primID[k],
                        {packet.hit.u[k], packet.hit.v[k]},
                        {packet.hit.Ng_x[k], packet.hit.Ng_y[k], packet.hit.Ng_z[k]}};
      }
    }
  }

  // Radiance of the lights the ray meets before its hit (or, escaping, at infinity), weighted
  // against BSDF sampling.
  vec3f lightsAlongRay(int lane, bool cameraRay) const {
    vec3f sum{};
    for (const auto& light : frame_.lights) {
      if (cameraRay && !light->visible) continue;
      float lightPdf = 0.f;
      const vec3f L =
          light->eval(s_.origin[lane], s_.direction[lane], s_.hitDistance[lane], lightPdf);
      if (isBlack(L)) continue;
      if (s_.previousSpecular[lane]) {
        sum += L;
        continue;
      }
      if (s_.passedStraight[lane]) {
        // The same line from further back meets the light at the same point.
        float fromVertex = 0.f;
        light->eval(s_.previousVertex[lane], s_.direction[lane], kInfinity, fromVertex);
        if (fromVertex > 0.f) lightPdf = fromVertex;
      }
      const float weight = powerHeuristic(s_.previousPdf[lane], lightPdf * samplesPerLight());
      sum += L * weight;
    }
    return sum;
  }

  // Expected number of light samples each light receives at a vertex.
  float samplesPerLight() const {
    const int n = int(frame_.lights.size());
    if (n == 0) return 0.f;
    return renderer_.lightSamples < 0 || renderer_.lightSamples >= n
               ? 1.f
               : float(renderer_.lightSamples) / float(n);
  }

  // The surface a ray from origin along dir meets at distance, with its material.
  // The ray comes by reference: a vec3f by value is split over registers and reassembled on
  // the stack, a store-forwarding stall on every hit.
  const Material& describeHit(const HitIds& ids, const vec3f& origin, const vec3f& dir,
                              float distance, SurfaceHit& hit) const {
    const auto& instance = frame_.instances[ids.instID];
    const FrameContext::ModelView& model = frame_.models[instance.modelBase + ids.geomID];
    const MeshState& mesh = *model.mesh;
    const uint32_t prim = ids.primID;
    const float u = ids.barycentric.x, v = ids.barycentric.y, w = 1.f - u - v;

    hit.position = origin + dir * distance;
    vec3f ng = normalize(instance.normalTransform.xfmVector(ids.objectNormal));
    // Embree's normal follows the winding (counter-clockwise seen from the front).
    hit.frontFacing = dot(ng, dir) <= 0.f;
    if (!hit.frontFacing) ng = -ng;
    hit.geometricNormal = ng;
    hit.shadingNormal = ng;
    hit.tangent = {};
    hit.texcoord = {};
    hit.mipLevel = renderer_.mipMapBias;
    hit.color = {1, 1, 1, 1};
    // The index buffer is only read for per-vertex attributes: it is a cache miss per hit.
    if (mesh.hasVertexAttributes()) {
      const vec3ui tri = mesh.indices[prim];
      if (!mesh.normals.empty()) {
        const vec3f n = cornerNormal(mesh.normals[tri.x], ids.objectNormal) * w +
                        cornerNormal(mesh.normals[tri.y], ids.objectNormal) * u +
                        cornerNormal(mesh.normals[tri.z], ids.objectNormal) * v;
        const vec3f worldNormal = normalize(instance.normalTransform.xfmVector(n));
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
    return frame_.material(model, prim);
  }

  void setUpSurfaces(int depth) {
    s_.surfaceCount = 0;
    for (int a = 0; a < s_.activeCount; ++a) {
      const int lane = s_.active[a];
      const vec3f dir = s_.direction[lane];
      const vec3f L = renderer_.primaryOnly ? vec3f{} : lightsAlongRay(lane, depth == 0);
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
          describeHit(s_.hit[lane], s_.origin[lane], s_.direction[lane], s_.hitDistance[lane], hit);
      const vec3f ns = hit.shadingNormal;
      s_.material[lane] = &material;
      const vec3f wo = -dir;
      if (!renderer_.primaryOnly) {
        s_.radiance[lane] += s_.throughput[lane] * material.emission(hit, wo);
        material.prepare(hit, wo, s_.bsdf[lane]);
      }
      if (depth == 0) {
        PixelSample& first = s_.first[lane];
        first.depth = s_.hitDistance[lane];
        first.normal = ns;
        first.albedo = material.albedo(hit);
        if (renderer_.primaryOnly) s_.radiance[lane] = first.albedo * std::abs(dot(ns, wo));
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
    const bool everyLight = renderer_.lightSamples < 0 || renderer_.lightSamples >= lightCount;
    const int rounds = everyLight ? lightCount : renderer_.lightSamples;
    const float perLight = samplesPerLight();
    for (int round = 0; round < rounds; ++round) {
      s_.shadowCount = 0;
      for (int a = 0; a < s_.surfaceCount; ++a) {
        const int lane = s_.surfaceLanes[a];
        Random& random = s_.random[lane];
        const int index = everyLight ? round
                                     : std::min(lightCount - 1, int(random.uniform() * lightCount));
        const SurfaceHit& hit = s_.surface[lane];
        const LightSample ls = frame_.lights[index]->sample(hit.position, random.uniform2());
        if (ls.pdf <= 0.f || isBlack(ls.weight)) continue;
        const Material& material = *s_.material[lane];
        // The vertex before sampled the lights behind a see-through sheet through it already.
        if (!s_.previousSpecular[lane] && material.transmitsStraight() &&
            dot(ls.direction, hit.geometricNormal) < 0.f)
          continue;
        float bsdfPdf = 0.f;
        const vec3f f = material.eval(hit, s_.bsdf[lane], ls.direction, bsdfPdf);
        if (isBlack(f)) continue;
        const float weight = ls.pdf == kInfinity || !bsdfRayFollows
                                 ? 1.f
                                 : powerHeuristic(ls.pdf * perLight, bsdfPdf);
        const int shadow = s_.shadowCount++;
        s_.shadowLanes[shadow] = uint16_t(lane);
        s_.shadowDirection[shadow] = ls.direction;
        s_.shadowDistance[shadow] = ls.distance;
        s_.shadowContribution[shadow] = s_.throughput[lane] * f * ls.weight * (weight / perLight);
      }
      traceShadows();
    }
  }

  // Most shadow rays only ask whether anything blocks them. Where the frame has transparent
  // surfaces, the blocked ones go on from their first occluder through traceTransparent().
  void traceShadows() {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    int pending = 0;
    for (int base = 0; base < s_.shadowCount; base += kPacket) {
      alignas(64) RTCRay16 packet;
      alignas(64) int valid[kPacket];
      const int n = std::min(kPacket, s_.shadowCount - base);
      for (int k = 0; k < kPacket; ++k) {
        valid[k] = k < n ? -1 : 0;
        const int shadow = base + (k < n ? k : 0);
        const SurfaceHit& hit = s_.surface[s_.shadowLanes[shadow]];
        const vec3f dir = s_.shadowDirection[shadow];
        const float side = dot(dir, hit.geometricNormal) >= 0.f ? 1.f : -1.f;
        s_.shadowOrigin[shadow] =
            hit.position + hit.geometricNormal * (side * offsetScale(hit.position));
        s_.shadowNear[shadow] = 0.f;
        s_.shadowFar[shadow] = s_.shadowDistance[shadow] == kInfinity
                                   ? kInfinity
                                   : s_.shadowDistance[shadow] * (1.f - 1e-4f);
        setShadowRay(packet, k, shadow);
      }
      rtcOccluded16(valid, frame_.world->scene, &context, &packet);
      for (int k = 0; k < n; ++k) {
        const int shadow = base + k;
        if (packet.tfar[k] != -kInfinity) {  // Embree marks occlusion this way
          s_.radiance[s_.shadowLanes[shadow]] += s_.shadowContribution[shadow];
        } else if (frame_.transparentShadows) {
          s_.shadowTransmission[shadow] = {1, 1, 1};
          s_.pendingShadows[pending++] = uint16_t(shadow);
        }
      }
    }
    if (pending > 0) traceTransparent(pending);
  }

  void setShadowRay(RTCRay16& packet, int k, int shadow) const {
    const vec3f origin = s_.shadowOrigin[shadow], dir = s_.shadowDirection[shadow];
    packet.org_x[k] = origin.x;
    packet.org_y[k] = origin.y;
    packet.org_z[k] = origin.z;
    packet.dir_x[k] = dir.x;
    packet.dir_y[k] = dir.y;
    packet.dir_z[k] = dir.z;
    packet.tnear[k] = s_.shadowNear[shadow];
    packet.tfar[k] = s_.shadowFar[shadow];
    packet.time[k] = 0.f;
    packet.mask[k] = UINT32_MAX;
    packet.id[k] = uint32_t(k);
    packet.flags[k] = 0;
  }

  // Follows the pending shadow rays surface by surface, in packets, multiplying what each
  // surface lets straight through, until they reach the light, meet an opaque surface or have
  // passed kMaxShadowLayers surfaces (then they count as blocked).
  void traceTransparent(int pending) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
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
          setShadowRay(packet.ray, k, s_.pendingShadows[base + (k < n ? k : 0)]);
          packet.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
          packet.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
        }
        rtcIntersect16(valid, frame_.world->scene, &context, &packet);
        for (int k = 0; k < n; ++k) {
          const int shadow = s_.pendingShadows[base + k];
          vec3f& transmission = s_.shadowTransmission[shadow];
          if (packet.hit.geomID[k] == RTC_INVALID_GEOMETRY_ID) {
            s_.radiance[s_.shadowLanes[shadow]] += s_.shadowContribution[shadow] * transmission;
            continue;
          }
          const vec3f dir = s_.shadowDirection[shadow];
          const float t = packet.ray.tfar[k];
          SurfaceHit hit;
          const Material& material = describeHit(
              {packet.hit.instID[0][k], packet.hit.geomID[k], packet.hit.primID[k],
               {packet.hit.u[k], packet.hit.v[k]},
               {packet.hit.Ng_x[k], packet.hit.Ng_y[k], packet.hit.Ng_z[k]}},
              s_.shadowOrigin[shadow], dir, t, hit);
          transmission *= material.straightTransmission(hit, -dir);
          if (isBlack(transmission)) continue;
          s_.shadowNear[shadow] = t + offsetScale(hit.position);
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
      const float side = dot(bs.direction, hit.geometricNormal) >= 0.f ? 1.f : -1.f;
      s_.origin[lane] = hit.position + hit.geometricNormal * (side * offsetScale(hit.position));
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
};

}  // namespace

void renderTile(const FrameContext& frame, FrameBuffer& fb, int tileX, int tileY, int frameIndex) {
  TileRenderer renderer(frame, fb, scratch());
  for (int by = 0; by < kBlocksPerTileSide; ++by) {
    for (int bx = 0; bx < kBlocksPerTileSide; ++bx) {
      renderer.run(tileX * kBlocksPerTileSide + bx, tileY * kBlocksPerTileSide + by, frameIndex);
    }
  }
}

}  // namespace tracer
