#include "app/view/ZoomStep.h"

#include <algorithm>
#include <cmath>

#include "app/view/ViewVectors.h"
#include "engine/CameraHelpers.h"

namespace view {

namespace {

// A zoom never crawls: at least one inch per wheel unit, more when the target is far (5 % of
// its distance) or, over empty sky, when the scene is large (1 % of its diagonal).
constexpr float kMinZoomStep = 1.0f;
constexpr float kHitDistanceShare = 0.05f;
constexpr float kSceneDiagonalShare = 0.01f;
constexpr double kWheelUnitsPerStep = 10.0;

}  // namespace

Eigen::Vector2f PickPosition(ViewPoint pointer, ViewSize viewSize) {
  const auto w = static_cast<float>(viewSize.width);
  const auto h = static_cast<float>(viewSize.height);
  return {static_cast<float>(pointer.x) / w, (h - static_cast<float>(pointer.y)) / h};
}

engine::Camera ComputeZoomStep(const engine::Camera& queued, ViewPoint pointer, ViewSize viewSize,
                       const std::optional<Eigen::Vector3f>& hit, const SceneBox& scene,
                       double deltaY) {
  const Eigen::Vector3f p = ToVector(queued.position);
  Eigen::Vector3f toward;
  float step;
  if (hit) {
    toward = *hit - p;
    step = std::max(kMinZoomStep, kHitDistanceShare * toward.norm());
  } else {
    const auto w = static_cast<float>(viewSize.width);
    const auto h = static_cast<float>(viewSize.height);
    // Pixels for the ray count from the bottom of the view, as for the pick.
    const Eigen::Vector2i screen(static_cast<int>(pointer.x), static_cast<int>(h - static_cast<float>(pointer.y)));
    const Eigen::Vector2i size(static_cast<int>(w), static_cast<int>(h));
    toward =
        engine::ConvScreenToWorldPos(screen, size, p, ToVector(queued.direction), ToVector(queued.up), queued.fov) - p;
    step = std::max(kMinZoomStep, kSceneDiagonalShare * (scene.max - scene.min).norm());
  }
  engine::Camera camera = queued;
  StoreVector(p + NormalisedOrSame(toward) * step * static_cast<float>(deltaY / kWheelUnitsPerStep), camera.position);
  return camera;
}

}  // namespace view
