#include "scene/Group.h"

#include "core/DataArray.h"
#include "core/Embree.h"
#include "scene/ShadowMask.h"

namespace tracer {

GroupState::~GroupState() {
  if (scene) rtcReleaseScene(scene);
}

void Group::onCommit(const Params& params) {
  auto group = std::make_shared<GroupState>();
  group->scene = rtcNewScene(embreeDevice());
  if (const DataArray* list = params.getData("geometry"); list && list->holdsObjects()) {
    for (uint64_t i = 0; i < list->size(); ++i) {
      auto* model = dynamic_cast<GeometricModel*>(list->objectAt(i));
      auto modelState = model ? model->state() : nullptr;
      if (!modelState) continue;
      const uint32_t geomID = uint32_t(group->models.size());
      group->models.emplace_back(model);
      group->modelStates.push_back(modelState);
      const MeshState& mesh = *modelState->mesh;
      // Without positions every triangle is degenerate, and Embree would have nothing to read.
      if (mesh.indices.empty() || mesh.vertexCount == 0) continue;
      RTCGeometry geometry = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_TRIANGLE);
      // The mesh state outlives the scene (both are held by this group state), so Embree
      // can read the arrays in place.
      rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                 mesh.positions.data(), 0, sizeof(vec3f), mesh.vertexCount);
      rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                 mesh.indices.data(), 0, sizeof(vec3ui), mesh.indices.size());
      rtcSetGeometryMask(geometry, shadowMaskBit(modelState.get()));
      rtcCommitGeometry(geometry);
      rtcAttachGeometryByID(group->scene, geometry, geomID);
      rtcReleaseGeometry(geometry);
    }
  }
  rtcCommitScene(group->scene);
  state_.set(std::move(group));
}

}  // namespace tracer
