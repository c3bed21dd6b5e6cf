#pragma once
// The material panel's behaviour without any toolkit: the state of every control, the
// balancing of the three shares, the refraction lookup, the enabling rules, loading from
// the host and Apply. A view shows `state()` and forwards the user's actions here.
#include <array>
#include <optional>
#include <string>

#include "material_panel/PanelHost.h"
#include "material_panel/PanelLists.h"

namespace ostrel::panel {

// The rows that pair a value field with a 0-100 slider.
enum class ValueRow { Diffuse, Transparency, Reflection, BD, LightPower };
enum class CheckBox { Reflection, RefractionBlur, HI, Hidden, CS };

// Value fields show their number to this many decimals at most ("33.3", "0.8", "50"), so a
// fraction the host loads or a slider carries is visible, and Apply reports exactly what
// the field shows.
inline constexpr int kValueDecimals = 2;
// The refraction field shows a loaded index to this many decimals at most ("1.51714").
inline constexpr int kRefractionDecimals = 6;

struct ValueControl {
  std::string text;  // the field, exactly as typed or shown
  float slider = 0;  // always within 0..100
  bool enabled = true;  // field and slider are enabled together
};

struct CheckControl {
  bool on = false;
  bool enabled = true;
};

struct PanelState {
  std::string selectionText;
  std::string totalText = "100%";
  std::array<ValueControl, 5> values{{{"100", 100}, {"0", 0}, {"0", 0}, {"0", 0}, {"0", 0}}};
  std::string refractionText = "0";
  std::optional<int> refractionEntry = 0;  // none when the field matches no entry
  // The field still holds the host's number: Apply reports it as shown, and a change of a
  // share does not replace it with the matching entry's list value.
  bool refractionAsLoaded = false;
  bool refractionEnabled = true;           // the field and the list go together
  MaterialType type = MaterialType::Default;
  // What Apply reports as the type: the entry's name, or a text the host loaded that names
  // no entry (shown as "Default") until the user picks one.
  std::string typeName = "Default";
  // The list shows `antiAliasingEntry`; Apply reports `antiAliasingLevel`, which keeps a
  // level loaded from outside 0..5 until the user picks an entry.
  int antiAliasingEntry = 0;
  int antiAliasingLevel = 0;
  bool antiAliasingEnabled = true;
  std::array<CheckControl, 5> checks{{{}, {}, {false, false}, {false, false}, {}}};
  bool eyeDropperOn = false;

  const ValueControl& value(ValueRow row) const { return values[static_cast<size_t>(row)]; }
  const CheckControl& check(CheckBox box) const { return checks[static_cast<size_t>(box)]; }
};

// A material's surface as the host loads it. Percentages, BD and light power run from 0 to
// 100; loading clamps them there and tells the host what it clamped.
struct SurfaceValues {
  double diffuse = 0;
  double transparency = 0;
  double reflection = 0;
  bool reflectionOn = false;
  double indexOfRefraction = 0;
  bool refractionBlurOn = false;
  double bd = 0;
  int antiAliasingLevel = 0;
  std::string materialType;
};

struct LightValues {
  double power = 0;
  bool hiOn = false;
  bool hiddenOn = false;
  bool csOn = false;
};

class MaterialPropertiesModel {
 public:
  MaterialPropertiesModel(PanelHost& host, std::string selectionText);

  const PanelState& state() const { return state_; }

  // The user's actions.
  void onValueText(ValueRow row, std::string text);
  void onSlider(ValueRow row, float value);
  void onRefrValue(std::string text);
  void onRefractionChosen(int entry);
  void onTypeChosen(MaterialType type);
  void onAntiAliasingChosen(int level);
  void onCheckClicked(CheckBox box, bool on);
  void onEyeDropperClicked(bool on);
  void onApplyClicked();
  void panelWillClose();

  // The host's calls.
  void setSelectionText(std::string text);
  void setEyeDropperOn(bool on);
  void loadSurfaceValues(const SurfaceValues& surface);
  void loadLightValues(const LightValues& light);

 private:
  ValueControl& value(ValueRow row) { return state_.values[static_cast<size_t>(row)]; }
  CheckControl& check(CheckBox box) { return state_.checks[static_cast<size_t>(box)]; }
  float fieldNumber(ValueRow row) const;
  void showValue(ValueRow row, double value);
  double reportedValue(ValueRow row) const;
  void showTotal();
  void loadValue(ValueRow row, double value, const char* name, std::string& adjustments);
  void afterValueChanged(ValueRow row);
  void balanceShares(ValueRow changed);
  void afterDTRChanged();
  void onComboBoxSelected();
  void enableDisableControls();
  void afterLighPowerChanged();
  void LEMEnableDisable(int flag);
  void onHiddenClicked(bool on);
  void enableRows(std::initializer_list<ValueRow> rows, bool enabled);

  PanelHost& host_;
  PanelState state_;
};

}  // namespace ostrel::panel
