#include "scene/World.h"

#include <unordered_map>

#include "core/DataArray.h"
#include "core/Embree.h"
#include "scene/ShadowMask.h"

namespace tracer {

WorldState::~WorldState() {
  if (scene) rtcReleaseScene(scene);
}

void World::onCommit(const Params& params) {
  auto world = std::make_shared<WorldState>();
  world->scene = rtcNewScene(embreeDevice());
  std::unordered_map<const GroupState*, uint32_t> baseOfGroup;

  if (const DataArray* list = params.getData("instance"); list && list->holdsObjects()) {
    for (uint64_t i = 0; i < list->size(); ++i) {
      auto* instance = dynamic_cast<Instance*>(list->objectAt(i));
      auto instanceState = instance ? instance->state() : nullptr;
      if (!instanceState || !instanceState->group) continue;
      const GroupState& group = *instanceState->group;

      const auto [it, added] = baseOfGroup.try_emplace(&group, uint32_t(world->models.size()));
      if (added) {
        for (size_t m = 0; m < group.models.size(); ++m) {
          world->models.push_back(group.modelStates[m].get());
          world->modelHandles.push_back(group.models[m].get());
        }
      }
      const uint32_t instID = uint32_t(world->instances.size());
      world->instances.push_back({Ref<Instance>(instance), instanceState, it->second});

      RTCGeometry geometry = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_INSTANCE);
      rtcSetGeometryInstancedScene(geometry, group.scene);
      rtcSetGeometryTransform(geometry, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR,
                              &instanceState->transform);
      rtcSetGeometryMask(geometry, shadowMaskOf(group.modelStates));
      rtcCommitGeometry(geometry);
      rtcAttachGeometryByID(world->scene, geometry, instID);
      rtcReleaseGeometry(geometry);
    }
  }
  rtcCommitScene(world->scene);

  if (const DataArray* lights = params.getData("light"); lights && lights->holdsObjects()) {
    for (uint64_t i = 0; i < lights->size(); ++i) {
      if (auto* light = dynamic_cast<LightObject*>(lights->objectAt(i)))
        world->lights.emplace_back(light);
    }
  }
  state_.set(std::move(world));
}

}  // namespace tracer
