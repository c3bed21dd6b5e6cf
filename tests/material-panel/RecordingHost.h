#pragma once
// A panel host that writes down what the panel tells it.
#include <string>
#include <vector>

#include "material_panel/PanelHost.h"

namespace ostrel::panel::test_support {

class RecordingHost : public PanelHost {
 public:
  bool appClosing = false;
  std::vector<std::string> notifications;
  std::vector<AppliedValues> applied;
  std::vector<std::string> adjustments;

  bool isAppClosing() const override { return appClosing; }
  void panelClosing() override { notifications.push_back("close"); }
  void materialPickerClicked() override { notifications.push_back("start_material_picker"); }
  void materialPropertiesChanged(const AppliedValues& values) override {
    notifications.push_back("material_properties_changed");
    applied.push_back(values);
  }
  void valuesAdjusted(const std::string& what) override { adjustments.push_back(what); }

  // Empty values when Apply never reached the host, which the test's checks then show.
  AppliedValues lastApplied() const { return applied.empty() ? AppliedValues{} : applied.back(); }
};

}  // namespace ostrel::panel::test_support
