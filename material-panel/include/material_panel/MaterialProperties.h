#pragma once
// The one material panel of the process: its model and its wx view, built on first use
// and kept until the process ends.
#include <string>

#include "material_panel/MaterialPropertiesModel.h"
#include "material_panel/PanelLabels.h"

namespace ostrel::panel {

class MaterialPropertiesPanel;

class MaterialProperties {
 public:
  // The shared controller, or null before it has been built.
  static MaterialProperties* sharedController();
  // Builds the shared controller; the toolkit must be running on this thread.
  static MaterialProperties& build(const PanelLabels& labels, PanelHost& host);

  void show();
  void setSelectionText(std::string text);
  void setEyeDropperImage(const std::string& path);
  // The host's word on its material picker: `true` means it is done and the eye dropper goes off.
  void updateMaterialTool(bool pickerDone);
  void loadSurfaceValues(const SurfaceValues& surface);
  void loadLightValues(const LightValues& light);

 private:
  MaterialProperties(const PanelLabels& labels, PanelHost& host);
  void refreshView();

  MaterialPropertiesModel model_;
  MaterialPropertiesPanel* panel_;  // a top-level window: the toolkit owns it; null once it destroyed it
};

}  // namespace ostrel::panel
