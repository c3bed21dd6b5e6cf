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

// Window names of the controls, by which tests and accessibility tools find them. Apply and
// Close are the panel's wxID_APPLY and wxID_CLOSE buttons.
namespace control_name {
inline constexpr std::array<const char*, 5> kValueFields{"diffuse-field", "transparency-field", "reflection-field",
                                                         "bd-field", "light-power-field"};
inline constexpr std::array<const char*, 5> kValueSliders{"diffuse-slider", "transparency-slider",
                                                          "reflection-slider", "bd-slider", "light-power-slider"};
inline constexpr std::array<const char*, 5> kChecks{"reflection-check", "refraction-blur-check", "hi-check",
                                                    "hidden-check", "cs-check"};
inline constexpr const char* kSelection = "selection";
inline constexpr const char* kEyeDropper = "eye-dropper";
inline constexpr const char* kTypeList = "type-list";
inline constexpr const char* kTotal = "total";
inline constexpr const char* kRefractionField = "refraction-field";
inline constexpr const char* kRefractionList = "refraction-list";
inline constexpr const char* kAntiAliasingList = "anti-aliasing-list";
}  // namespace control_name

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
