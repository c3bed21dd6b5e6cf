// World: the instances and lights of a scene. Commit builds the top-level Embree scene over
// the instances' group BVHs (Embree's one level of instancing).
#pragma once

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

  RTCScene scene = nullptr;
  std::vector<InstanceEntry> instances;  // index = Embree instance ID
  // The models of every distinct group, flattened, so that instances of one group share slots.
  std::vector<const ModelState*> models;
  std::vector<GeometricModel*> modelHandles;
  std::vector<Ref<LightObject>> lights;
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
