// The background settings sheet: simulated sky or background image, the sky preset or the
// image, and the image's turn about the vertical axis in whole degrees. It edits only its own
// properties; the window controller fills them before the sheet opens and, when the sheet
// ends with OK, applies them to the engine and the host's model. The sheet's view shows the
// properties below and forwards the user's actions.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/HalvixRenderer.h"
#include "platform/Observable.h"

// The radio group's tags.
constexpr int BackgroundModeTag_Image = 0;
constexpr int BackgroundModeTag_Sky = 1;
constexpr uint64_t kNoBackgroundTexture = std::numeric_limits<uint64_t>::max();
constexpr int kLastBackgroundOffset = 359;

class HalvixBackgroundSettingsController {
 public:
  explicit HalvixBackgroundSettingsController(std::shared_ptr<HalvixRenderer> renderer)
      : renderer(std::move(renderer)) {}

  // The sheet's result.
  std::shared_ptr<HalvixRenderer> renderer;
  int32_t backgroundType = engine::BackgroundType_SimulatedSky;
  uint64_t selectedSimulationIndex = 0;
  uint64_t selectedTextureIndex = kNoBackgroundTexture;  // position in the engine's image list
  int64_t offset = 0;

  // What the sheet shows: the radio group, the pop-up's titles and selection (-1 none), the
  // offset slider.
  platform::Observable<int> modeTag{BackgroundModeTag_Sky};
  platform::Observable<std::vector<std::string>> popupItems;
  platform::Observable<int> selectedItem{-1};
  platform::Observable<bool> sliderEnabled{false};
  platform::Observable<int> sliderValue{0};

  // Called once with the return code when the sheet ends: 0 OK, anything else cancels.
  std::function<void(int returnCode)> onEnd;

  void windowDidLoad();
  // Actions.
  void updateMode(int tag);
  void pickedType(int index);
  void onOffsetSlider(int value);
  void ok();
  void cancelOperation();

 private:
  void showMode(int tag);
  void fillPopupWithSimulation();
  void fillPopupWithTexture();
  void end(int returnCode);
};
