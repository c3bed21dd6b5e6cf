// The wheel's zoom step as a pure function: the camera moves along the line to the point under
// the pointer (or along the pointer's ray over empty sky) by a step that grows with the
// distance to what was hit, or with the size of the scene.
#pragma once

#include <Eigen/Core>
#include <optional>

#include "app/view/NavigationInput.h"
#include "engine/EngineTypes.h"

namespace view {

struct SceneBox {
  Eigen::Vector3f min = Eigen::Vector3f::Zero();
  Eigen::Vector3f max = Eigen::Vector3f::Zero();
};

// The pick position the view asks the engine for: x from the left, y from the bottom, 0 to 1.
Eigen::Vector2f PickPosition(ViewPoint pointer, ViewSize viewSize);

// `hit` is the host-frame point under the pointer, if the pick hit anything. deltaY is the
// wheel's vertical amount; positive moves towards the point. Only the position changes.
engine::Camera ComputeZoomStep(const engine::Camera& queued, ViewPoint pointer, ViewSize viewSize,
                       const std::optional<Eigen::Vector3f>& hit, const SceneBox& scene,
                       double deltaY);

}  // namespace view
