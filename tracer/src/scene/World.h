// World: the instances and lights of a scene. Commit builds the top-level Embree scene over
// the instances' group BVHs (Embree's one level of instancing); a build that ran out of
// memory is left to the next frame, whose failure the renderer reports.
#pragma once

#include <mutex>
#include <vector>

#include "lights/Light.h"
#include "scene/Instance.h"

namespace tracer {

struct WorldState {
  WorldState() = default;
  WorldState(const WorldState&) = delete;
  WorldState& operator=(const WorldState&) = delete;
  ~WorldState();

  struct InstanceEntry {
    Ref<Instance> handle;
    std::shared_ptr<const InstanceState> state;
    // First slot of this instance's group in `models`; a hit's slot is modelBase + geomID.
    uint32_t modelBase = 0;
  };

  // The top-level BVH over the instances; safe to call from several threads at once. The
  // world's commit builds it; when memory ran out there, the next frame tries again, and this
  // throws std::bad_alloc while it still cannot.
  RTCScene scene() const;
  // The BVH if it is built, else null; never builds.
  RTCScene builtScene() const;
  // Takes the BVH of another state of the same instances.
  void shareScene(const WorldState& other);

  std::vector<InstanceEntry> instances;  // index = Embree instance ID
  // Each distinct group of the instances once; their states are held by the instances'.
  std::vector<const GroupState*> groups;
  // The models of every distinct group, flattened, so that instances of one group share slots.
  std::vector<const ModelState*> models;
  std::vector<GeometricModel*> modelHandles;
  std::vector<Ref<LightObject>> lights;

 private:
  RTCScene buildScene() const;

  mutable std::mutex buildMutex_;
  mutable RTCScene scene_ = nullptr;
};

class World : public Object {
 public:
  World() : Object(OSP_WORLD, "world") {}
  std::shared_ptr<const WorldState> state() const { return state_.get(); }

 protected:
  void onCommit(const Params& params) override;

 private:
  Published<WorldState> state_;
};

}  // namespace tracer
