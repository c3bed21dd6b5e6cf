// Group: a list of geometric models with one Embree BVH, built at commit and shared by every
// instance of the group.
#pragma once

#include <embree3/rtcore.h>

#include <vector>

#include "scene/GeometricModel.h"

namespace tracer {

struct GroupState {
  GroupState() = default;
  GroupState(const GroupState&) = delete;
  GroupState& operator=(const GroupState&) = delete;
  ~GroupState();

  RTCScene scene = nullptr;
  // Index = Embree geometry ID.
  std::vector<Ref<GeometricModel>> models;
  std::vector<std::shared_ptr<const ModelState>> modelStates;
};

class Group : public Object {
 public:
  Group() : Object(OSP_GROUP, "group") {}
  std::shared_ptr<const GroupState> state() const { return state_.get(); }

 protected:
  void onCommit(const Params& params) override;

 private:
  Published<GroupState> state_;
};

}  // namespace tracer
