#include "scene/World.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <new>
#include <unordered_map>

#include "core/DataArray.h"
#include "core/Embree.h"
#include "scene/ShadowMask.h"

namespace tracer {

namespace {

bool sameInstances(const WorldState& a, const WorldState& b) {
  if (a.instances.size() != b.instances.size()) return false;
  for (size_t i = 0; i < a.instances.size(); ++i) {
    if (a.instances[i].handle.get() != b.instances[i].handle.get() ||
        a.instances[i].state != b.instances[i].state)
      return false;
  }
  return true;
}

// The instances of the list that have a group, each with its current state.
void collectInstances(const Params& params, WorldState& world) {
  const DataArray* list = params.getData("instance");
  if (!list || !list->holdsObjects()) return;
  world.instances.reserve(list->size());
  for (uint64_t i = 0; i < list->size(); ++i) {
    auto* instance = dynamic_cast<Instance*>(list->objectAt(i));
    auto instanceState = instance ? instance->state() : nullptr;
    if (!instanceState || !instanceState->group) continue;
    world.instances.push_back({Ref<Instance>(instance), std::move(instanceState)});
  }
}

// Each distinct group once, its models flattened, and every instance's first model slot.
void indexGroups(WorldState& world) {
  std::unordered_map<const GroupState*, uint32_t> baseOfGroup;
  for (WorldState::InstanceEntry& entry : world.instances) {
    const GroupState& group = *entry.state->group;
    const auto [it, added] = baseOfGroup.try_emplace(&group, uint32_t(world.models.size()));
    if (added) {
      world.groups.push_back(&group);
      for (size_t m = 0; m < group.models.size(); ++m) {
        world.models.push_back(group.modelStates[m].get());
        world.modelHandles.push_back(group.models[m].get());
      }
    }
    entry.modelBase = it->second;
  }
}

// The tables of a state of the same instances, and its BVH.
void takeTables(const WorldState& previous, WorldState& world) {
  for (size_t i = 0; i < world.instances.size(); ++i)
    world.instances[i].modelBase = previous.instances[i].modelBase;
  world.groups = previous.groups;
  world.models = previous.models;
  world.modelHandles = previous.modelHandles;
  world.shareScene(previous);
}

}  // namespace

WorldState::~WorldState() {
  if (scene_) rtcReleaseScene(scene_);
}

RTCScene WorldState::scene() const {
  std::lock_guard lock(buildMutex_);
  // Isolated: while it waits for the groups, this thread must not take up another frame's
  // task, which could ask for this very lock.
  if (!scene_) scene_ = tbb::this_task_arena::isolate([this] { return buildScene(); });
  return scene_;
}

RTCScene WorldState::builtScene() const {
  std::lock_guard lock(buildMutex_);
  return scene_;
}

void WorldState::shareScene(const WorldState& other) {
  RTCScene shared = other.builtScene();
  if (!shared) return;
  rtcRetainScene(shared);
  std::lock_guard lock(buildMutex_);
  scene_ = shared;
}

// Builds the groups' BVHs that are missing, then the top level over the instances.
RTCScene WorldState::buildScene() const {
  // Groups build their BVHs at their commit; what is left here (a build that ran out of memory
  // then) is built side by side, as most groups of a host model are small.
  tbb::parallel_for(size_t(0), groups.size(), [&](size_t g) { groups[g]->scene(); });

  RTCScene top = newScene();
  // A host model places its meshes thousands of times: the instances' geometries are made side
  // by side too (Embree attaches geometries from any thread). Embree keeps an error on the
  // thread that met it, where commitScene would not see it: each thread looks at its own.
  RTCDevice device = embreeDevice();
  std::atomic<bool> failed{false};
  const auto count = uint32_t(instances.size());
  const auto attach = [&](uint32_t instID) {
    const InstanceState& instanceState = *instances[instID].state;
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
    if (!geometry) return false;
    rtcSetGeometryInstancedScene(geometry, instanceState.group->scene());
    rtcSetGeometryTransform(geometry, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, &instanceState.transform);
    rtcSetGeometryMask(geometry, shadowMaskOf(instanceState.group->modelStates));
    rtcCommitGeometry(geometry);
    rtcAttachGeometryByID(top, geometry, instID);
    rtcReleaseGeometry(geometry);
    return true;
  };
  // The last one first: the scene's table of geometries then has its full size, and the others
  // attach without growing it under its lock.
  const uint32_t last = count > 0 ? count - 1 : 0;
  if (count > 0 && (!attach(last) || rtcGetDeviceError(device) != RTC_ERROR_NONE)) failed = true;
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0, failed ? 0 : last, 256), [&](const tbb::blocked_range<uint32_t>& range) {
    rtcGetDeviceError(device);  // earlier errors of this thread are not these instances'
    for (uint32_t instID = range.begin(); instID < range.end(); ++instID)
      if (!attach(instID)) break;
    if (rtcGetDeviceError(device) != RTC_ERROR_NONE) failed = true;
  });
  if (failed) {
    rtcReleaseScene(top);
    throw std::bad_alloc();
  }
  commitScene(top);
  return top;
}

void World::onCommit(const Params& params) {
  auto world = std::make_shared<WorldState>();
  collectInstances(params, *world);
  // A commit that changes only the lights (a scene's preparation and its first frames make
  // several) keeps the tables and the top level built for the same instances.
  if (const std::shared_ptr<const WorldState> previous = state_.get();
      previous && sameInstances(*previous, *world)) {
    takeTables(*previous, *world);
  } else {
    indexGroups(*world);
  }
  try {
    world->scene();
  } catch (const std::bad_alloc&) {
    warn("The world's BVH cannot be built: not enough memory. Each frame tries again.");
  }

  if (const DataArray* lights = params.getData("light"); lights && lights->holdsObjects()) {
    for (uint64_t i = 0; i < lights->size(); ++i) {
      if (auto* light = dynamic_cast<LightObject*>(lights->objectAt(i)))
        world->lights.emplace_back(light);
    }
  }
  state_.set(std::move(world));
}

}  // namespace tracer
