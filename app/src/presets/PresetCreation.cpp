// Making presets through the name sheets: views at the current camera, key-frame animations
// and tours through selected views, recorded paths and imported paths.
#include <algorithm>

#include "app/HalvixController.h"
#include "app/presets/HalvixPresetsController.h"
#include "app/presets/PresetNames.h"
#include "engine/CameraHelpers.h"
#include "presets/PresetText.h"

namespace {

// Stays and speeds of the animations the window builds, in seconds.
constexpr float kFirstStay = 1.0f, kLastStay = 1.0f;
constexpr float kTourTransition = 2.0f, kTourMiddleStay = 2.0f;

Eigen::Vector3f PositionOf(const engine::Camera& camera) {
  return Eigen::Vector3f(camera.position[0], camera.position[1], camera.position[2]);
}

}  // namespace

void HalvixPresetsController::createPresetType(int kind, const std::string& prefix) {
  if (createPresetController_) return;
  const auto name = generateNameWithPrefix(prefix, false, usedPresetNames());
  if (!name) {
    // A pending recorded or imported path stays pending.
    services_.dialogs->runAlert({"Couldn't generate name for preset", "", platform::AlertButtons::OK});
    return;
  }
  createPresetController_ = std::make_unique<HalvixCreatePresetController>(
      kind, *name, usedPresetNames(), *services_.defaults, *services_.dialogs,
      [this](int returnCode) { sheetDidEnd(returnCode); });
  if (view_) view_->beginSheet(*createPresetController_);
}

void HalvixPresetsController::sheetDidEnd(int returnCode) {
  // Released here, while its own end() is still on the stack; it touches nothing after
  // calling this handler.
  std::unique_ptr<HalvixCreatePresetController> sheet = std::move(createPresetController_);
  if (view_) view_->endSheet();
  const bool confirmed = returnCode == HalvixCreatePresetController::kConfirmCode && canEdit();
  if (confirmed) buildCreatedPreset(sheet->type(), sheet->presetName());
  if (sheet->type() == PresetCreation_RecordedPath) m_cameraAnimationPreset.reset();
  if (sheet->type() == PresetCreation_ImportedPath) _importPreset.reset();
}

void HalvixPresetsController::buildCreatedPreset(int kind, const std::string& name) {
  const wxString presetName = FromUtf8(name);
  switch (kind) {
    case PresetCreation_View: {
      engine::RaytraceImpl* impl = engine();
      if (!impl) return;
      const engine::Camera& camera = impl->queuedCamera();
      auto view = std::make_shared<ViewPreset>(presetName, PositionOf(camera), impl->GetQueuedCameraOrientation(),
                                               camera.fov, 0.0f, mainController.eyeHeight(), false, 0.0, 0.0, 0.0,
                                               0.0f, 0);
      insertPreset(selection_.selectedRow ? *selection_.selectedRow + 1 : m_presets.size(), std::move(view));
      break;
    }
    case PresetCreation_RecordedPath:
      if (!m_cameraAnimationPreset) return;
      m_cameraAnimationPreset->name = presetName;
      m_cameraAnimationPreset->useTime = services_.defaults->boolForKey("PresetCreation_RecordTime");
      appendPreset(m_cameraAnimationPreset);
      break;
    case PresetCreation_KeyFrameAnimation: {
      const auto speed = static_cast<float>(services_.defaults->doubleForKey("PresetCreation_CameraSpeed"));
      appendPreset(std::make_shared<CameraKeyAnimationPreset>(selectedViewsWithCameraSettings(), speed, presetName,
                                                              false, 0.0, 0.0, 0.0, 0.0f, -1, kFirstStay, kLastStay));
      break;
    }
    case PresetCreation_Tour:
      appendPreset(std::make_shared<TourAnimationPreset>(selectedViewsWithCameraSettings(), presetName, false, 0.0,
                                                         0.0, 0.0, 0.0f, -1, kFirstStay, kLastStay, kTourTransition,
                                                         kTourMiddleStay));
      break;
    case PresetCreation_ImportedPath:
      if (!_importPreset) return;
      _importPreset->name = presetName;
      _importPreset->useTime = false;
      appendPreset(_importPreset);
      break;
    default:
      break;
  }
}

void HalvixPresetsController::addPresetView() {
  if (validate_addView() && canEdit()) createPresetType(PresetCreation_View, "View");
}

void HalvixPresetsController::addKeyframeAnimation() {
  if (canEdit() && checkSelectedViewPresets()) createPresetType(PresetCreation_KeyFrameAnimation, "Path");
}

void HalvixPresetsController::addTourAnimation() {
  if (canEdit() && checkSelectedViewPresets()) createPresetType(PresetCreation_Tour, "Path");
}

std::vector<size_t> HalvixPresetsController::selectedViewPresetsWithCameraSettings() const {
  std::vector<size_t> rows;
  for (size_t row : selection_.rows) {
    const auto* view = dynamic_cast<const ViewPreset*>(m_presets[row].get());
    if (view && !view->noCamera) rows.push_back(row);
  }
  return rows;
}

std::vector<size_t> HalvixPresetsController::selectedViewPresetsWithoutCameraSettings() const {
  std::vector<size_t> rows;
  for (size_t row : selection_.rows) {
    const auto* view = dynamic_cast<const ViewPreset*>(m_presets[row].get());
    if (view && view->noCamera) rows.push_back(row);
  }
  return rows;
}

std::vector<ViewPreset> HalvixPresetsController::selectedViewsWithCameraSettings() const {
  std::vector<ViewPreset> views;
  for (size_t row : selectedViewPresetsWithCameraSettings()) views.push_back(static_cast<const ViewPreset&>(*m_presets[row]));
  return views;
}

bool HalvixPresetsController::checkSelectedViewPresets() {
  if (selectedViewPresetsWithCameraSettings().size() >= 2) return true;
  std::string message;
  const std::vector<size_t> without = selectedViewPresetsWithoutCameraSettings();
  if (!without.empty()) {
    std::string names;
    for (size_t row : without) names += (names.empty() ? "" : ", ") + nameAt(row);
    message = "Some View Presets might not have camera settings.\n  -> " + names;
  }
  services_.dialogs->runAlert({"Please select multiple View Presets.", message, platform::AlertButtons::OK});
  return false;
}

// ---- path recording ----

void HalvixPresetsController::recordCameraMovement() {
  if (isRecordingPath) stopRecording();
  else startRecording();
}

void HalvixPresetsController::startRecording() {
  engine::RaytraceImpl* impl = engine();
  if (!impl || createPresetController_) return;
  const engine::SunSettings sun = impl->GetBackgroundSettings();
  m_cameraAnimationPreset =
      std::make_shared<CameraAnimationPreset>(wxString(), false, sun.julianDay, sun.latitude, sun.longitude, 0.0f, -1);
  CameraKeyFrame first;
  first.time = 0;
  first.position = PositionOf(impl->queuedCamera());
  first.orientation = impl->GetQueuedCameraOrientation();
  first.fov = impl->queuedCamera().fov;
  first.julianDay = sun.julianDay;
  first.latitude = sun.latitude;
  first.longitude = sun.longitude;
  first.sunAzimuth = 0;
  first.tag = -1;
  m_cameraAnimationPreset->keyFrames.push_back(first);
  m_pathRecordingStartTime = services_.clock();
  isRecordingPath = true;
  validateButtons();
}

void HalvixPresetsController::stopRecording() {
  isRecordingPath = false;
  validateButtons();
  createPresetType(PresetCreation_RecordedPath, "Path");
}

void HalvixPresetsController::didMoveCamera() {
  engine::RaytraceImpl* impl = engine();
  if (!isRecordingPath || !m_cameraAnimationPreset || !impl) return;
  const engine::SunSettings sun = impl->GetBackgroundSettings();
  CameraKeyFrame key;
  key.position = PositionOf(impl->queuedCamera());
  key.orientation = impl->GetQueuedCameraOrientation();
  key.fov = impl->queuedCamera().fov;
  key.julianDay = impl->GetJulianDay();
  key.latitude = sun.latitude;
  key.longitude = sun.longitude;
  const CameraKeyFrame& last = m_cameraAnimationPreset->keyFrames.back();
  // The render view reports every tick, moved or not; only real moves become keys.
  const bool still = (key.position - last.position).norm() < 1e-5f &&
                     key.orientation.angularDistance(last.orientation) < 0.001f &&
                     std::abs(key.fov - last.fov) < 1e-5f && std::abs(key.julianDay - last.julianDay) < 1e-7;
  if (still) return;
  key.time = services_.clock() - m_pathRecordingStartTime;
  key.sunAzimuth = 0;
  key.tag = -1;
  m_cameraAnimationPreset->keyFrames.push_back(key);
}
