#pragma once
// What the panel tells the code that hosts it, and the values it hands over on Apply.
#include <string>

namespace ostrel::panel {

// The panel's values at the moment the user pressed Apply. Shares, BD and light power are
// the numbers their fields show, within the sliders' range of 0 to 100: a value the host
// loaded and the user left alone comes back as it went in, to the field's precision.
struct AppliedValues {
  double diffuse = 0;
  double transparency = 0;
  double reflection = 0;
  bool reflectionOn = false;
  std::string indexOfRefraction;
  bool refractionBlurOn = false;
  double bd = 0;
  double lightPower = 0;
  bool hiOn = false;
  bool hiddenOn = false;
  int antiAliasingLevel = 0;
  std::string materialType;
  bool csOn = false;
};

class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // While the host application shuts down, closing the panel is not news to it.
  virtual bool isAppClosing() const = 0;
  virtual void panelClosing() = 0;
  virtual void materialPickerClicked() = 0;
  virtual void materialPropertiesChanged(const AppliedValues& values) = 0;
  // Loaded values the panel could not show as they came (a share of 150, a level of 9),
  // and what it shows instead, in one line per load.
  virtual void valuesAdjusted(const std::string& what) = 0;
};

}  // namespace ostrel::panel
