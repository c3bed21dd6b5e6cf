/*
 * Casts one camera ray through a normalised image position into the world's built scene and
 * reports the closest hit: world position, instance, model and primitive. A missing camera or
 * scene, a non-finite position or a miss returns the zero-initialised result, so hasHit stays 0.
 */
#include "render/Pick.h"

namespace tracer {

OSPPickResult pick(const CameraObject* cameraObject, const World* worldObject, float x, float y) {
  OSPPickResult result{};
  auto camera = cameraObject ? cameraObject->state() : nullptr;
  auto world = worldObject ? worldObject->state() : nullptr;
  // A world whose BVH could not be built yet has nothing to hit.
  RTCScene scene = world ? world->builtScene() : nullptr;
  if (!camera || !scene || !std::isfinite(x) || !std::isfinite(y)) return result;

  const CameraSample sample{{x, y}, {0.5f, 0.5f}};
  RTCRayHit rayHit{};
  RTCRay& ray = rayHit.ray;
  camera->generateRays(&sample, 1,
                       {&ray.org_x, &ray.org_y, &ray.org_z, &ray.dir_x, &ray.dir_y, &ray.dir_z});

  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  // rtcIntersect1 shortens tfar to the hit distance, which the hit position below is computed
  // from; the invalid geomID is what marks a miss afterwards.
  rayHit.ray.tfar = kInfinity;
  rayHit.ray.mask = UINT32_MAX;
  rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(scene, &context, &rayHit);
  if (rayHit.hit.geomID == RTC_INVALID_GEOMETRY_ID) return result;

  const auto& instance = world->instances[rayHit.hit.instID[0]];
  const vec3f position =
      vec3f{ray.org_x, ray.org_y, ray.org_z} + vec3f{ray.dir_x, ray.dir_y, ray.dir_z} * ray.tfar;
  result.hasHit = 1;
  result.worldPosition[0] = position.x;
  result.worldPosition[1] = position.y;
  result.worldPosition[2] = position.z;
  result.instance = instance.handle.get();
  // An instance's models sit in modelHandles from its modelBase on, so the hit's geomID is an
  // offset into that run.
  result.model = world->modelHandles[instance.modelBase + rayHit.hit.geomID];
  result.primID = rayHit.hit.primID;
  return result;
}

}  // namespace tracer
