// The name sheet of a new preset: it proposes a free name, refuses a name already in use
// (the sheet stays open), and for two kinds also shows a setting: the camera speed of a
// key-frame animation and whether a recorded path keeps the time of day. The presets window
// builds the preset when the sheet ends with code 0.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "platform/Dialogs.h"
#include "platform/UserDefaults.h"

// What a sheet creates; the value travels as the sheet's `type`.
enum PresetCreationKind : int {
  PresetCreation_View = 0,
  PresetCreation_RecordedPath = 1,
  PresetCreation_KeyFrameAnimation = 2,
  PresetCreation_Tour = 3,
  PresetCreation_ImportedPath = 4,
};

class HalvixCreatePresetController {
 public:
  enum class Sheet { Plain, CameraSpeed, RecordTime };
  static constexpr int kConfirmCode = 0;
  static constexpr int kCancelCode = 1;
  // The slowest camera a key-frame animation accepts, in model units per second.
  static constexpr double kMinimumCameraSpeed = 0.1;

  // Fallbacks of the creation settings: a recorded path keeps its time of day, and key-frame
  // animations move at 200 units a second. Registered once at start-up.
  static void registerDefaults(platform::UserDefaults& defaults);

  // `onEnd` receives the return code once, as the last thing the sheet does; it may delete
  // this controller.
  HalvixCreatePresetController(int type, std::string presetName, std::set<std::string> usedNames,
                               platform::UserDefaults& defaults, platform::Dialogs& dialogs,
                               std::function<void(int returnCode)> onEnd);

  int type() const { return type_; }
  Sheet activeSheet() const;
  // The proposed name while the sheet is open; the confirmed name afterwards.
  const std::string& presetName() const { return presetName_; }

  // The sheet's setting fields, bound to the user defaults.
  double cameraSpeed() const { return cameraSpeed_; }
  // Below the minimum, or not a number: the field keeps its value and answers false.
  bool setCameraSpeed(double speed);
  bool recordTime() const;
  void setRecordTime(bool on);

  // The sheet's confirm button: a name in use shows "Specified name already exists." and
  // keeps the sheet open (false); any other name, the empty one too, ends it. The camera
  // speed field is stored whichever sheet is shown.
  bool addPreset(const std::string& name);
  void cancel();

 private:
  void end(int code);

  const int type_;
  std::string presetName_;
  const std::set<std::string> usedNames_;
  platform::UserDefaults& defaults_;
  platform::Dialogs& dialogs_;
  std::function<void(int)> onEnd_;
  double cameraSpeed_;
  bool ended_ = false;
};
