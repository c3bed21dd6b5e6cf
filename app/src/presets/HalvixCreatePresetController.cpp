#include "app/presets/HalvixCreatePresetController.h"

#include <cmath>

namespace {
const char* const kRecordTimeKey = "PresetCreation_RecordTime";
const char* const kCameraSpeedKey = "PresetCreation_CameraSpeed";
}  // namespace

void HalvixCreatePresetController::registerDefaults(platform::UserDefaults& defaults) {
  defaults.registerDefaults({{kRecordTimeKey, platform::DefaultsValue{true}},
                             {kCameraSpeedKey, platform::DefaultsValue{int64_t{200}}}});
}

HalvixCreatePresetController::HalvixCreatePresetController(int type, std::string presetName,
                                                           std::set<std::string> usedNames,
                                                           platform::UserDefaults& defaults,
                                                           platform::Dialogs& dialogs,
                                                           std::function<void(int)> onEnd)
    : type_(type),
      presetName_(std::move(presetName)),
      usedNames_(std::move(usedNames)),
      defaults_(defaults),
      dialogs_(dialogs),
      onEnd_(std::move(onEnd)),
      cameraSpeed_(defaults.doubleForKey(kCameraSpeedKey)) {
  // A stored speed the field could not show (edited by hand) starts from the fallback.
  if (!(cameraSpeed_ >= kMinimumCameraSpeed) || !std::isfinite(cameraSpeed_)) cameraSpeed_ = 200;
}

HalvixCreatePresetController::Sheet HalvixCreatePresetController::activeSheet() const {
  if (type_ == PresetCreation_KeyFrameAnimation) return Sheet::CameraSpeed;
  if (type_ == PresetCreation_RecordedPath) return Sheet::RecordTime;
  return Sheet::Plain;
}

bool HalvixCreatePresetController::setCameraSpeed(double speed) {
  if (!std::isfinite(speed) || speed < kMinimumCameraSpeed) return false;
  cameraSpeed_ = speed;
  return true;
}

bool HalvixCreatePresetController::recordTime() const { return defaults_.boolForKey(kRecordTimeKey); }

void HalvixCreatePresetController::setRecordTime(bool on) { defaults_.setBool(kRecordTimeKey, on); }

bool HalvixCreatePresetController::addPreset(const std::string& name) {
  if (ended_) return false;
  defaults_.setDouble(kCameraSpeedKey, cameraSpeed_);
  if (usedNames_.contains(name)) {
    dialogs_.runAlert({"Specified name already exists.", "", platform::AlertButtons::OK});
    return false;
  }
  presetName_ = name;
  end(kConfirmCode);
  return true;
}

void HalvixCreatePresetController::cancel() {
  if (!ended_) end(kCancelCode);
}

void HalvixCreatePresetController::end(int code) {
  ended_ = true;
  // The handler may delete this sheet: it runs from a copy, and nothing follows it.
  auto onEnd = onEnd_;
  onEnd(code);
}
