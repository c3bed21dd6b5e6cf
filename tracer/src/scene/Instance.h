// Instance: a group placed by an affine "transform" (OSPRay's affine3f layout).
#pragma once

#include "scene/Group.h"

namespace tracer {

struct InstanceState {
  std::shared_ptr<const GroupState> group;
  affine3f transform;
  affine3f normalTransform;
};

class Instance : public Object {
 public:
  explicit Instance(OSPGroup group);
  std::shared_ptr<const InstanceState> state() const { return state_.get(); }

 protected:
  void onCommit(const Params& params) override;

 private:
  Published<InstanceState> state_;
};

}  // namespace tracer
