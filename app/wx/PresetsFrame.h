// The floating "Presets" window: the presets table, the buttons that create, order, delete
// and import presets (camera paths from files among them), record a camera path and (not yet) make a movie, and the table's menu.
// It shows the presets controller's rows and button states and forwards every action; its
// close box only hides it, so the model window's presets button can show it again.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

#include <vector>

#include "app/presets/HalvixPresetsController.h"
#include "app/presets/PresetsWindowView.h"
#include "platform/Signal.h"

class CreatePresetDialog;
class HalvixTableView;
class wxButton;
class wxMenu;
class wxToggleButton;

class PresetsFrame final : public wxFrame {
 public:
  explicit PresetsFrame(HalvixPresetsController& controller);
  ~PresetsFrame() override;

  HalvixTableView* table() const { return table_; }
  void beginSheet(HalvixCreatePresetController& sheet);
  void endSheet();

 private:
  void buildMenu();
  void showButtonStates(const PresetButtonStates& states);
  wxButton* addButton(wxWindow* parent, wxSizer* row, const wxString& label, void (HalvixPresetsController::*action)());

  HalvixPresetsController& controller_;
  HalvixTableView* table_ = nullptr;
  wxMenu* menu_ = nullptr;
  wxButton* addPresetViewButton_ = nullptr;
  wxButton* keyframeAnimationButton_ = nullptr;
  wxButton* tourAnimationButton_ = nullptr;
  wxButton* moveUpButton_ = nullptr;
  wxButton* moveDownButton_ = nullptr;
  wxButton* deleteButton_ = nullptr;
  wxButton* generateMovieButton_ = nullptr;
  wxButton* importPathButton_ = nullptr;
  wxToggleButton* recordButton_ = nullptr;
  CreatePresetDialog* sheet_ = nullptr;
  std::vector<platform::Subscription> bindings_;
};

// The controller's window: wx destroys the frame, once the controller lets it go.
class WxPresetsWindowView final : public PresetsWindowView {
 public:
  // Opens beside `modelWindow` the first time it shows, where there is one.
  explicit WxPresetsWindowView(PresetsFrame* frame, wxWindow* modelWindow = nullptr)
      : frame_(frame), modelWindow_(modelWindow) {}
  ~WxPresetsWindowView() override;

  void show() override;
  void hide() override;
  void reloadData() override;
  void selectRows(const std::vector<size_t>& rows) override;
  void beginSheet(HalvixCreatePresetController& sheet) override { frame_->beginSheet(sheet); }
  void endSheet() override { frame_->endSheet(); }
  void beep() override;

  PresetsFrame* frame() const { return frame_; }

 private:
  PresetsFrame* frame_;
  wxWeakRef<wxWindow> modelWindow_;
  bool placed_ = false;
};
