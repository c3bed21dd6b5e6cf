// The image capture's progress sheet: a small window over the model window with the capture's
// progress, its status text and a Cancel button. It shows the controller's properties and
// sends it the cancel; the model window itself takes no input while it is up.
#pragma once

#include <wx/dialog.h>

#include <vector>

#include "app/HalvixController.h"

class wxGauge;
class wxStaticText;

class CaptureProgressSheet final : public wxDialog {
 public:
  CaptureProgressSheet(wxWindow* parent, HalvixController& controller);
  ~CaptureProgressSheet() override;
  // The controller is going; the sheet forwards nothing from here on.
  void detach();

 private:
  void cancel();

  HalvixController* controller_;
  wxGauge* progress_ = nullptr;
  wxStaticText* status_ = nullptr;
  std::vector<platform::Subscription> bindings_;
};
