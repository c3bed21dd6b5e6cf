#pragma once
// The floating wx panel: shows the model's state and forwards the user's actions to it.
// It decides nothing itself.
#include <wx/frame.h>

#include <array>
#include <string>

#include "material_panel/MaterialPropertiesModel.h"
#include "material_panel/PanelLabels.h"

class wxCheckBox;
class wxChoice;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

namespace ostrel::panel {

class MaterialPropertiesPanel : public wxFrame {
 public:
  MaterialPropertiesPanel(const PanelLabels& labels, MaterialPropertiesModel& model);

  // Brings every control in line with the model.
  void showState();
  // Shows the panel above other windows and gives it the keyboard.
  void present();
  // The eye-dropper button's picture; a file that cannot be read leaves it without one.
  void setEyeDropperImage(const std::string& path);

 private:
  struct ValueRowControls {
    wxTextCtrl* field = nullptr;
    wxSlider* slider = nullptr;
  };

  class Layout;
  void build(const PanelLabels& labels);
  void bindEvents();

  MaterialPropertiesModel& model_;
  wxTextCtrl* selectionText_ = nullptr;
  wxToggleButton* eyeDropper_ = nullptr;
  wxChoice* typeList_ = nullptr;
  wxStaticText* total_ = nullptr;
  std::array<ValueRowControls, 5> rows_{};
  wxTextCtrl* refractionField_ = nullptr;
  wxChoice* refractionList_ = nullptr;
  wxChoice* antiAliasingList_ = nullptr;
  std::array<wxCheckBox*, 5> checks_{};
};

}  // namespace ostrel::panel
