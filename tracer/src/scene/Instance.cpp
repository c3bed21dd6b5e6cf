#include "scene/Instance.h"

namespace tracer {

Instance::Instance(OSPGroup group) : Object(OSP_INSTANCE, "instance") {
  if (group) setParam("group", OSP_GROUP, &group);
}

void Instance::onCommit(const Params& params) {
  auto instance = std::make_shared<InstanceState>();
  if (const auto* group = params.get<Group>("group")) instance->group = group->state();
  instance->transform = params.getAffine3f("transform").value_or(affine3f{});
  instance->normalTransform = normalTransform(instance->transform);
  state_.set(std::move(instance));
}

}  // namespace tracer
