// The dialogs shown with wx: wxMessageDialog for alerts, wxFileDialog for panels, modal over
// the window the parent provider answers (null: no parent).
#pragma once

#include "platform/Dialogs.h"

#include <functional>

class wxWindow;

namespace platform {

class WxDialogs final : public Dialogs {
 public:
  explicit WxDialogs(std::function<wxWindow*()> parent = {}) : parent_(std::move(parent)) {}

  AlertResponse runAlert(const AlertRequest& request) override;
  std::optional<SavePanelResult> runSavePanel(const SavePanelRequest& request) override;
  std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;

 private:
  wxWindow* parentWindow() const { return parent_ ? parent_() : nullptr; }
  std::function<wxWindow*()> parent_;
};

// The wildcard text of a file dialog for these types, e.g. "PNG (*.png)|*.png|JPEG ...".
std::string wildcardFor(const std::vector<FileType>& types);

}  // namespace platform
