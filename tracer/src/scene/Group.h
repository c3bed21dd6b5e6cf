// Group: a list of geometric models with one Embree BVH, shared by every instance of the
// group. The commit builds the BVH, while the models' arrays are fresh in the cache: a host
// model's thousands of small groups are committed side by side on the thread pool, each
// built right after its meshes were made. A build that fails for want of memory is left to
// the world, which tries again when it needs the group.
#pragma once

#include <embree3/rtcore.h>

#include <mutex>
#include <vector>

#include "scene/GeometricModel.h"

namespace tracer {

struct GroupState {
  GroupState() = default;
  GroupState(const GroupState&) = delete;
  GroupState& operator=(const GroupState&) = delete;
  ~GroupState();

  // The group's BVH, built on the first call; safe to call from several threads at once.
  // Throws std::bad_alloc when memory runs out for it; a later call tries again.
  RTCScene scene() const;

  // Index = Embree geometry ID.
  std::vector<Ref<GeometricModel>> models;
  std::vector<std::shared_ptr<const ModelState>> modelStates;

 private:
  mutable std::once_flag built_;
  mutable RTCScene scene_ = nullptr;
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
