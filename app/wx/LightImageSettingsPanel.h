// The light and image settings panel on wx: a floating window with the named sets in an
// editable combo box (choose applies, Save and Delete act on its text, Reset All gives the
// defaults) and fields for the window's eight lighting and tone values. Its close box only
// hides it, so the light-image button can show it again. It opens where WindowPlacement.h
// says, the first time it shows.
#pragma once

#include <wx/frame.h>

#include "PanelSupport.h"

class HalvixLightImageSettingsController;
class HalvixRenderer;
class wxComboBox;

class LightImageSettingsPanel final : public wxFrame {
 public:
  LightImageSettingsPanel(wxWindow* window, HalvixLightImageSettingsController& panel, HalvixRenderer& renderer);

  wxComboBox* settingsCombo() const { return combo_; }
  wxSpinCtrlDouble* exposureField() const { return exposure_; }

 private:
  wxComboBox* combo_ = nullptr;
  wxSpinCtrlDouble* exposure_ = nullptr;
  bool placed_ = false;
  Bindings bindings_;
};
