/*
 * Builds the model window's header buttons, statistics row, eye-height button and date field, and
 * wires each to a HalvixController action through a reference to the window's controller pointer,
 * which may be null. The constructor only creates and wires the controls. bind then shows the
 * controller's observable state in them, and each subscription goes into the caller's Bindings.
 * The callbacks capture this, so they reach these controls for as long as those subscriptions are
 * kept. Date text goes to the controller on Enter or when the field loses focus.
 */
#include "PanelControls.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>

#include <type_traits>

#include "app/HalvixController.h"
#include "app/panels/InchText.h"
#include "app/panels/ModelDateText.h"
#include "app/panels/ModelWindowPanels.h"

namespace {

// Passes the byte count instead of relying on a terminating zero, so the whole std::string is
// converted, embedded zero bytes included.
wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

// Toggles its window's stay-on-top level, raising the window when it goes on top.
void showStayOnTop(wxWindow* window, bool onTop) {
  // wxGetTopLevelParent finds the enclosing window. A null result, or a window that is not a
  // wxTopLevelWindow, leaves everything unchanged.
  auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
  if (!frame) return;
  const long style = frame->GetWindowStyleFlag();
  // Only the stay-on-top bit is set or cleared; the other style flags are kept as they were.
  frame->SetWindowStyleFlag(onTop ? style | wxSTAY_ON_TOP : style & ~wxSTAY_ON_TOP);
  if (onTop) frame->Raise();
}

}  // namespace

// One template serves both wxButton and wxToggleButton. The event type is picked at compile time,
// because a toggle button sends wxEVT_TOGGLEBUTTON and never wxEVT_BUTTON.
template <class Button>
Button* PanelControls::addButton(const char* label, void (HalvixController::*action)()) {
  auto* button = new Button(parent_, wxID_ANY, label);
  button->Bind(std::is_same_v<Button, wxToggleButton> ? wxEVT_TOGGLEBUTTON : wxEVT_BUTTON,
               [this, action](wxCommandEvent&) {
                 // controller_ refers to the window's pointer and is read at click time, so a
                 // click after the controller went does nothing.
                 if (controller_) (controller_->*action)();
               });
  // Buttons are appended in call order, so the constructor's order of addButton calls is the
  // header's order.
  headerButtons.push_back(button);
  return button;
}

// Only a reference to the caller's pointer is kept, so that pointer must live as long as these
// controls.
PanelControls::PanelControls(wxWindow* parent, HalvixController* const& controller)
    : parent_(parent), controller_(controller) {
  presetsButton = addButton<wxToggleButton>("Presets", &HalvixController::togglePresetPanel);
  // A single "&" in a wx label marks a mnemonic; "&&" shows one "&".
  lightImageButton = addButton<wxToggleButton>("Light && Image", &HalvixController::toggleLightImageSettingsPanel);
  backgroundButton = addButton<wxButton>("Background", &HalvixController::showBackgroundSettings);
  preferencesButton = addButton<wxButton>("Preferences", &HalvixController::showPreferencesController);
  // This label shows only until bind replaces it with the renderer's cameraSettingsButtonTitle.
  cameraSettingsButton = addButton<wxButton>("FOV: 0.0  DOF: OFF", &HalvixController::showCameraSettingsPopover);
  useAOButton_ = addButton<wxToggleButton>("Ambient", &HalvixController::toggleAmbientLight);
  useLEMButton_ = addButton<wxToggleButton>("Emitting", &HalvixController::toggleLightEmittingMaterials);
  statisticsButton_ = addButton<wxToggleButton>("Statistics", &HalvixController::toggleShowStatistics);
  stayOnTopButton_ = addButton<wxToggleButton>("On Top", &HalvixController::toggleStayOnTop);

  // The view is a child of parent, beside the buttons. bind shows or hides it with showStatistics.
  statisticsView = new wxPanel(parent);
  renderTime1TextField_ = new wxStaticText(statisticsView, wxID_ANY, "");
  renderTime2TextField_ = new wxStaticText(statisticsView, wxID_ANY, "");
  auto* fields = new wxBoxSizer(wxHORIZONTAL);
  fields->Add(renderTime1TextField_, 0, wxALL, 4);
  fields->Add(renderTime2TextField_, 0, wxALL, 4);
  statisticsView->SetSizer(fields);

  eyeHeightButton = new wxButton(parent, wxID_ANY, "Eye height");
  // This button is not made with addButton, so it is kept out of headerButtons.
  eyeHeightButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (controller_) controller_->showEyeHeightPopover();
  });
  // wxTE_PROCESS_ENTER makes Enter send wxEVT_TEXT_ENTER to this field instead of the key being
  // taken by other handling.
  dateField = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(150, -1), wxTE_PROCESS_ENTER);
  dateField->SetToolTip("Local date and time of the model: YYYY-MM-DD HH:MM, Enter applies");
  dateField->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { takeDate(); });
  // Skip lets the focus change go on after the date was taken.
  dateField->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    takeDate();
    event.Skip();
  });
}

void PanelControls::takeDate() {
  // Without a controller there is no date to apply and none to restore.
  if (!controller_) return;
  // Text that is no date gives way to the date the window holds.
  if (!controller_->takeDateTimeFromText(dateField->GetValue().utf8_string()))
    dateField->ChangeValue(FormatModelDateTime(controller_->dateTime));
}

// The presets button is enabled only when the controller has a presets window. Each showAndFollow
// shows the current value at once and then every change.
void PanelControls::bind(HalvixController& c, Bindings& bindings) {
  ModelWindowPanels& panels = c.panels();
  HalvixRenderer& renderer = c.renderer();
  presetsButton->Enable(c.presetsWindow() != nullptr);
  if (PresetsWindow* presets = c.presetsWindow())
    showAndFollow(bindings, presets->isVisible, [this](bool shown) { presetsButton->SetValue(shown); });
  showAndFollow(bindings, panels.lightImageSettingsController.isVisible,
                [this](bool shown) { lightImageButton->SetValue(shown); });
  // The engine lists its skies and images once rendering is prepared; the statistics switch
  // takes effect from then on.
  showAndFollow(bindings, c.isUserInteractionEnabled, [this](bool enabled) {
    backgroundButton->Enable(enabled);
    statisticsButton_->Enable(enabled);
  });
  showAndFollow(bindings, renderer.cameraSettingsButtonTitle, [this](const std::string& title) {
    cameraSettingsButton->SetLabel(FromUtf8(title));
    // A new title changes the button's width, so the parent lays out again.
    parent_->Layout();
  });
  showAndFollow(bindings, panels.useAO.isOn, [this](bool on) { useAOButton_->SetValue(on); });
  showAndFollow(bindings, panels.useLEM.isOn, [this](bool on) { useLEMButton_->SetValue(on); });
  showAndFollow(bindings, panels.isStayOnTop, [this](bool onTop) {
    stayOnTopButton_->SetValue(onTop);
    // The toggle and the top-level window's real stay-on-top style both follow the same panel
    // state.
    showStayOnTop(parent_, onTop);
  });
  showAndFollow(bindings, c.showStatistics, [this](bool shown) {
    statisticsButton_->SetValue(shown);
    statisticsView->Show(shown);
    // Showing or hiding the statistics view changes the space the other controls get, so the
    // parent lays out again.
    parent_->Layout();
  });
  showAndFollow(bindings, panels.statistics.renderTime1, [this](const std::string& text) {
    renderTime1TextField_->SetLabel(FromUtf8(text));
    // Only the statistics view lays out again, since only its field's text changed.
    statisticsView->Layout();
  });
  showAndFollow(bindings, panels.statistics.renderTime2, [this](const std::string& text) {
    renderTime2TextField_->SetLabel(FromUtf8(text));
    statisticsView->Layout();
  });
  showAndFollow(bindings, renderer.eyeHeight,
                [this](float height) {
                  eyeHeightButton->SetLabel("Eye height: " + FromUtf8(FormatInches(height)));
                  parent_->Layout();
                });
  showAndFollow(bindings, c.dateTime, [this](const ModelDateTime& date) {
    // While the user is typing, a date change from elsewhere does not overwrite the text; takeDate
    // settles it on Enter or when focus leaves.
    if (!dateField->HasFocus()) dateField->ChangeValue(FormatModelDateTime(date));
  });
}
