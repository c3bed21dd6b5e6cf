#pragma once
// What the panel tells the code that hosts it, and the values it hands over on Apply.
#include <string>

namespace ostrel::panel {

// The panel's values at the moment the user pressed Apply. Shares, BD and light power are
// the sliders' values, so they may carry fractions the fields round away.
struct AppliedValues {
  float diffuse = 0;
  float transparency = 0;
  float reflection = 0;
  bool reflectionOn = false;
  std::string indexOfRefraction;
  bool refractionBlurOn = false;
  float bd = 0;
  float lightPower = 0;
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
};

}  // namespace ostrel::panel
