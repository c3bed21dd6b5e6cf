#include "material_panel/MaterialProperties.h"

#include "material_panel/MaterialPropertiesPanel.h"

namespace ostrel::panel {
namespace {
MaterialProperties* shared = nullptr;
}

MaterialProperties* MaterialProperties::sharedController() { return shared; }

MaterialProperties& MaterialProperties::build(const PanelLabels& labels, PanelHost& host) {
  if (shared == nullptr) shared = new MaterialProperties(labels, host);  // never freed: lives with the process
  return *shared;
}

MaterialProperties::MaterialProperties(const PanelLabels& labels, PanelHost& host)
    : model_(host, labels[Label::NoSelection]), panel_(new MaterialPropertiesPanel(labels, model_)) {}

void MaterialProperties::show() { panel_->present(); }

void MaterialProperties::setSelectionText(std::string text) {
  model_.setSelectionText(std::move(text));
  panel_->showState();
}

void MaterialProperties::setEyeDropperImage(const std::string& path) { panel_->setEyeDropperImage(path); }

void MaterialProperties::updateMaterialTool(bool on) {
  model_.setEyeDropperOn(on);
  panel_->showState();
}

void MaterialProperties::loadSurfaceValues(const SurfaceValues& surface) {
  model_.loadSurfaceValues(surface);
  panel_->showState();
}

void MaterialProperties::loadLightValues(const LightValues& light) {
  model_.loadLightValues(light);
  panel_->showState();
}

}  // namespace ostrel::panel
