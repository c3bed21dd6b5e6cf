// The render view's RenderViewRenderer over a window's real renderer bridge: its engine (the
// queued camera and setters), its camera link and skip mark, and the host document.
#pragma once

#include <memory>

#include "app/HalvixRenderer.h"
#include "app/view/RenderViewPorts.h"

class HalvixRendererPort final : public RenderViewRenderer {
 public:
  explicit HalvixRendererPort(std::shared_ptr<HalvixRenderer> bridge) : bridge_(std::move(bridge)) {}

  engine::Camera queuedCamera() const override;
  void setCamera(const engine::Camera& camera) override;
  void setImageSize(uint32_t width, uint32_t height) override;
  void startFastRendering() override;
  void endFastRendering() override;
  std::optional<Eigen::Vector3f> pick(float x, float y) override;
  double julianDay() const override;
  void setJulianDay(double julianDay) override;
  float longitude() const override;
  void setBackgroundSettings(const HXSIBackgroundSettings& settings) override;
  view::SceneBox sceneBox() const override;

  bool isCameraLinked() const override { return bridge_->isCameraLinked; }
  void setShouldSkipNextFrame(bool skip) override { bridge_->setShouldSkipNextFrame(skip); }
  void dateTimeChanged(const HXSIDateTime& dateTime) override { bridge_->dateTimeChanged(dateTime); }
  bool requestCamera(HXSICamera* camera) override { return bridge_->document().requestCamera(camera); }
  bool requestBackgroundSettings(HXSIBackgroundSettings* settings) override {
    return bridge_->document().requestBackgroundSettings(settings);
  }

 private:
  // Null once the window has ended its engine; every engine call then does nothing.
  engine::RaytraceImpl* engine() const { return bridge_->renderer(); }

  std::shared_ptr<HalvixRenderer> bridge_;
};
