// The model window's panels, sheets and popovers as its controller opens, closes and applies
// them.
#include <algorithm>

#include "app/DefaultKeys.h"
#include "app/HalvixController.h"
#include "app/Utf32Text.h"
#include "app/panels/ModelDateText.h"
#include "app/panels/ModelWindowPanels.h"

namespace {

// Makes the view of a sheet or popover that just opened, when the window has views.
template <class Controller>
void openView(OpenedPanel<Controller>& panel, const PanelViewFactory<Controller>& factory, HalvixWindowView* window) {
  if (factory && window) panel.view = factory(*window, *panel.controller);
}

// Fills a sheet that just opened and shows it; its end comes back to the window.
template <class Sheet>
void beginSheet(OpenedPanel<Sheet>& sheet, const PanelViewFactory<Sheet>& factory, HalvixController& window) {
  sheet->onEnd = [&window, controller = sheet.controller.get()](int returnCode) {
    window.sheetDidEnd(*controller, returnCode);
  };
  sheet->windowDidLoad();
  openView(sheet, factory, window.window());
}

}  // namespace

void HalvixController::toggleLightImageSettingsPanel() {
  HalvixLightImageSettingsController& panel = panels_->lightImageSettingsController;
  if (panel.isVisible) {
    panel.close();
    return;
  }
  panel.representedObject = renderer_;
  panel.show();
}

void HalvixController::showCameraSettingsPopover() {
  auto& popover = panels_->cameraSettingsPopover;
  if (popover || !renderer_->renderer()) return;
  popover.controller = std::make_unique<CameraSettingsController>(renderer_);
  popover->onClose = [this] { popoverDidClose(); };
  popover->loadView();
  openView(popover, services_.panelViews.cameraSettings, window_.get());
}

void HalvixController::showEyeHeightPopover() {
  auto& popover = panels_->eyeHeightPopover;
  if (popover) return;
  popover.controller = std::make_unique<HalvixEyeHeightController>(renderer_, kMaxEyeHeight);
  popover->onClose = [this] { popoverDidClose(); };
  popover->loadView();
  openView(popover, services_.panelViews.eyeHeight, window_.get());
}

void HalvixController::popoverDidClose() {
  panels_->cameraSettingsPopover.reset();
  panels_->eyeHeightPopover.reset();
}

void HalvixController::showBackgroundSettings() {
  engine::RaytraceImpl* engine = renderer_->renderer();
  auto& sheet = panels_->backgroundSettingsController;
  // The engine lists its sky presets and background images once rendering is prepared; a
  // window shows one sheet at a time.
  if (!engine || !hasPreparedRendering_ || sheet || panels_->preferencesController) return;
  sheet.controller = std::make_unique<HalvixBackgroundSettingsController>(renderer_);
  sheet->backgroundType = engine->backgroundType();
  const int32_t texture = engine->GetBackgroundTextureIndex(engine->backgroundTextureName());
  sheet->selectedTextureIndex = texture >= 0 ? static_cast<uint64_t>(texture) : kNoBackgroundTexture;
  sheet->selectedSimulationIndex = static_cast<uint64_t>(std::max(engine->backgroundSimulationType(), 0));
  sheet->offset = engine->backgroundOffset();
  beginSheet(sheet, services_.panelViews.backgroundSettings, *this);
}

void HalvixController::sheetDidEnd(HalvixBackgroundSettingsController& sheet, int returnCode) {
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (returnCode == 0 && engine) {
    engine->SetBackgroundType(static_cast<engine::BackgroundType>(sheet.backgroundType));
    document_->setBackgroundType(sheet.backgroundType);
    const auto skyType = static_cast<int32_t>(sheet.selectedSimulationIndex);
    engine->SetBackgroundSimulationType(static_cast<engine::BackgroundSimulationType>(skyType));
    document_->setBackgroundSimulationType(skyType);
    // No image chosen, or none to choose from: the current image stays.
    if (sheet.selectedTextureIndex < engine->backgroundTextureNames().size())
      engine->SetBackgroundTexture(engine->backgroundTextureNames()[sheet.selectedTextureIndex]);
    const auto offset = static_cast<int32_t>(std::clamp<int64_t>(sheet.offset, 0, kLastBackgroundOffset));
    engine->SetBackgroundOffset(offset);
    document_->setBackgroundTextureParams(Utf8FromUtf32(engine->backgroundTextureName().c_str()), offset);
  }
  panels_->backgroundSettingsController.reset();
}

void HalvixController::showPreferencesController() {
  auto& sheet = panels_->preferencesController;
  if (sheet || panels_->backgroundSettingsController) return;
  sheet.controller = std::make_unique<HXPreferencesController>(*services_.defaults);
  beginSheet(sheet, services_.panelViews.preferences, *this);
}

void HalvixController::sheetDidEnd(HXPreferencesController& sheet, int returnCode) {
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (returnCode == 0 && engine) {
    int32_t value = -1;
    switch (sheet.criteria) {
      case engine::TerminationCriteria_Time: value = sheet.time; break;
      case engine::TerminationCriteria_Samples: value = sheet.samples; break;
      case engine::TerminationCriteria_Automatic: value = sheet.autoLevel; break;
      default: break;
    }
    engine->SetTerminationCriteria(static_cast<engine::TerminationCriteria>(sheet.criteria), value);
  }
  panels_->preferencesController.reset();
}

void HalvixController::toggleStayOnTop() { panels_->isStayOnTop = !panels_->isStayOnTop; }

void HalvixController::toggleShowStatistics() {
  services_.defaults->setBool(HalvixDefaultKey_ShowStatistics, !services_.defaults->boolForKey(HalvixDefaultKey_ShowStatistics));
}

void HalvixController::toggleAmbientLight() { panels_->useAO.toggle(); }

void HalvixController::toggleLightEmittingMaterials() { panels_->useLEM.toggle(); }

bool HalvixController::takeDateTimeFromText(const std::string& text) {
  const auto date = ParseModelDateTime(text);
  if (date) dateTime = *date;
  return date.has_value();
}

void HalvixController::closePanels() {
  panels_->lightImageSettingsController.close();
  panels_->backgroundSettingsController.reset();
  panels_->preferencesController.reset();
  popoverDidClose();
}
