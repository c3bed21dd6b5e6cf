#include "app/view/HalvixRendererPort.h"

engine::Camera HalvixRendererPort::queuedCamera() const {
  // Read without the lock: only the main thread writes the queued camera.
  return engine() ? engine()->queuedCamera() : engine::Camera{};
}

void HalvixRendererPort::setCamera(const engine::Camera& c) {
  if (engine())
    engine()->SetCamera(c.position, c.direction, c.up, c.fov, c.target, c.dof, c.apertureRadius, c.focusDistance);
}

void HalvixRendererPort::setImageSize(uint32_t width, uint32_t height) {
  if (engine()) engine()->SetImageSize(width, height);
}

void HalvixRendererPort::startFastRendering() {
  if (engine()) engine()->StartFastRendering();
}

void HalvixRendererPort::endFastRendering() {
  if (engine()) engine()->EndFastRendering();
}

std::optional<Eigen::Vector3f> HalvixRendererPort::pick(float x, float y) {
  engine::PickResult result{};
  // The result's instance and model are borrowed from the world: nothing to release.
  if (!engine() || !engine()->Pick(x, y, result)) return std::nullopt;
  return Eigen::Vector3f(result.worldPosition[0], result.worldPosition[1], result.worldPosition[2]);
}

double HalvixRendererPort::julianDay() const { return engine() ? engine()->GetJulianDay() : 0.0; }

void HalvixRendererPort::setJulianDay(double julianDay) {
  if (engine()) engine()->SetJulianDay(julianDay);
}

float HalvixRendererPort::longitude() const { return engine() ? engine()->GetBackgroundSettings().longitude : 0.0f; }

void HalvixRendererPort::setBackgroundSettings(const HXSIBackgroundSettings& s) {
  if (engine())
    engine()->SetBackgroundSettings(s.northAngle, s.latitude, s.longitude, s.year, s.month, s.day, s.hour, s.min,
                                    s.sec, s.timeZone);
}

view::SceneBox HalvixRendererPort::sceneBox() const {
  if (!engine()) return {};
  const engine::Scene& scene = engine()->scene();
  return {Eigen::Vector3f(scene.boundsMin[0], scene.boundsMin[1], scene.boundsMin[2]),
          Eigen::Vector3f(scene.boundsMax[0], scene.boundsMax[1], scene.boundsMax[2])};
}
