#include "app/panels/HalvixBackgroundSettingsController.h"

#include <utility>

#include "app/Utf32Text.h"

namespace {

int itemIndex(uint64_t position, size_t count) {
  return position < count ? static_cast<int>(position) : -1;
}

}  // namespace

void HalvixBackgroundSettingsController::windowDidLoad() {
  showMode(backgroundType == engine::BackgroundType_Image ? BackgroundModeTag_Image : BackgroundModeTag_Sky);
}

void HalvixBackgroundSettingsController::updateMode(int tag) { showMode(tag); }

void HalvixBackgroundSettingsController::showMode(int tag) {
  // Switching never changes the stored choices: OK returns the last choice of each list.
  modeTag = tag;
  if (tag == BackgroundModeTag_Image) {
    fillPopupWithTexture();
    selectedItem = itemIndex(selectedTextureIndex, popupItems.get().size());
    sliderEnabled = true;
    sliderValue = static_cast<int>(offset);
  } else {
    fillPopupWithSimulation();
    selectedItem = itemIndex(selectedSimulationIndex, popupItems.get().size());
    sliderEnabled = false;
    sliderValue = 0;
  }
}

void HalvixBackgroundSettingsController::fillPopupWithSimulation() {
  std::vector<std::string> titles;
  // The table's keys run from 0 without gaps, so an item's position is its preset.
  if (engine::RaytraceImpl* engine = renderer->renderer()) {
    for (const auto& [type, preset] : engine->backgroundSimulationParams())
      titles.push_back(Utf8FromUtf32(preset.name.c_str()));
  }
  popupItems = std::move(titles);
}

void HalvixBackgroundSettingsController::fillPopupWithTexture() {
  std::vector<std::string> titles;
  if (engine::RaytraceImpl* engine = renderer->renderer())
    for (const std::wstring& name : engine->backgroundTextureNames()) titles.push_back(Utf8FromUtf32(name.c_str()));
  popupItems = std::move(titles);
}

void HalvixBackgroundSettingsController::pickedType(int index) {
  if (index < 0 || static_cast<size_t>(index) >= popupItems.get().size()) return;
  selectedItem = index;
  if (modeTag != BackgroundModeTag_Image)
    selectedSimulationIndex = static_cast<uint64_t>(index);
  else
    selectedTextureIndex = static_cast<uint64_t>(index);
}

void HalvixBackgroundSettingsController::onOffsetSlider(int value) {
  sliderValue = value;
  offset = value;
}

void HalvixBackgroundSettingsController::ok() {
  backgroundType =
      modeTag == BackgroundModeTag_Image ? engine::BackgroundType_Image : engine::BackgroundType_SimulatedSky;
  end(0);
}

void HalvixBackgroundSettingsController::cancelOperation() { end(1); }

void HalvixBackgroundSettingsController::end(int returnCode) {
  // The handler usually drops this controller.
  if (auto handler = std::exchange(onEnd, nullptr)) handler(returnCode);
}
