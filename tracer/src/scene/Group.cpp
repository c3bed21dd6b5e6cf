#include "scene/Group.h"

#include <new>

#include "core/DataArray.h"
#include "core/Embree.h"
#include "scene/ShadowMask.h"

namespace tracer {

GroupState::~GroupState() {
  if (scene_) rtcReleaseScene(scene_);
}

RTCScene GroupState::scene() const {
  // A build that ran out of memory throws, leaving the flag unset: the next call tries again.
  std::call_once(built_, [this] {
    RTCScene scene = newScene();
    for (size_t geomID = 0; geomID < modelStates.size(); ++geomID) {
      const MeshState& mesh = *modelStates[geomID]->mesh;
      // Without positions every triangle is degenerate, and Embree would have nothing to read.
      if (mesh.indices.empty() || mesh.vertexCount == 0) continue;
      RTCGeometry geometry = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_TRIANGLE);
      // The mesh state outlives the scene (both are held by this group state), so Embree
      // can read the arrays in place.
      rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                 mesh.positions.data(), 0, sizeof(vec3f), mesh.vertexCount);
      rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                 mesh.indices.data(), 0, sizeof(vec3ui), mesh.indices.size());
      rtcSetGeometryMask(geometry, shadowMaskBit(modelStates[geomID].get()));
      rtcCommitGeometry(geometry);
      rtcAttachGeometryByID(scene, geometry, uint32_t(geomID));
      rtcReleaseGeometry(geometry);
    }
    commitScene(scene);
    scene_ = scene;
  });
  return scene_;
}

void Group::onCommit(const Params& params) {
  auto group = std::make_shared<GroupState>();
  if (const DataArray* list = params.getData("geometry"); list && list->holdsObjects()) {
    for (uint64_t i = 0; i < list->size(); ++i) {
      auto* model = dynamic_cast<GeometricModel*>(list->objectAt(i));
      auto modelState = model ? model->state() : nullptr;
      if (!modelState) continue;
      group->models.emplace_back(model);
      group->modelStates.push_back(modelState);
    }
  }
  try {
    group->scene();
  } catch (const std::bad_alloc&) {
    // The world's build asks again, and fails the frame if memory is still short.
  }
  state_.set(std::move(group));
}

}  // namespace tracer
