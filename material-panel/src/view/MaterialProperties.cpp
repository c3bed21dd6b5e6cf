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
    : model_(host, labels[Label::NoSelection]), panel_(new MaterialPropertiesPanel(labels, model_)) {
  // A wx host that shuts down destroys every top-level window, ours included; the model
  // carries on without a view rather than drive a freed one.
  panel_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == panel_) panel_ = nullptr;
    event.Skip();
  });
}

void MaterialProperties::refreshView() {
  if (panel_ != nullptr) panel_->showState();
}

void MaterialProperties::show() {
  if (panel_ != nullptr) panel_->present();
}

void MaterialProperties::setSelectionText(std::string text) {
  model_.setSelectionText(std::move(text));
  refreshView();
}

void MaterialProperties::setEyeDropperImage(const std::string& path) {
  if (panel_ != nullptr) panel_->setEyeDropperImage(path);
}

void MaterialProperties::updateMaterialTool(bool pickerDone) {
  model_.setEyeDropperOn(!pickerDone);
  refreshView();
}

void MaterialProperties::loadSurfaceValues(const SurfaceValues& surface) {
  model_.loadSurfaceValues(surface);
  refreshView();
}

void MaterialProperties::loadLightValues(const LightValues& light) {
  model_.loadLightValues(light);
  refreshView();
}

}  // namespace ostrel::panel
