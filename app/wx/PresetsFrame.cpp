/*
 * Builds the floating presets window for a HalvixPresetsController: the preset table with its row
 * icons, three rows of buttons, a Record toggle, a context menu and keyboard accelerators. Buttons
 * and menu items are enabled from the controller's buttonStates through subscriptions kept in
 * bindings_, which the destructor clears before it deletes the menu. Each command first makes the
 * table report its selection, so the controller acts on the rows shown. WxPresetsWindowView wraps
 * the frame for the controller. It places the frame beside the model window on the first show, and
 * when it is destroyed it detaches the table and destroys the frame.
 */
#include "PresetsFrame.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include "CreatePresetDialog.h"
#include "HalvixTableView.h"
#include "WindowPlacement.h"
#include "engine/Resources.h"
#include "platform/SystemLog.h"

namespace {

// The row icons, in the order of the table's image indexes.
wxImageList* LoadRowIcons() {
  // The images are 16 by 16 with a mask, with room reserved for the three icons loaded below.
  auto* icons = new wxImageList(16, 16, true, 3);
  const std::filesystem::path folder = engine::GetResourcePath() / "Icons";
  for (const char* name : {"ViewSmall", "ViewSmallImported", "KeyFrameAnimationSmall"}) {
    const std::filesystem::path file = folder / (std::string(name) + ".png");
    wxBitmap bitmap;
    if (std::filesystem::exists(file)) {
      wxLogNull quiet;  // a damaged file is said once below, not in a dialog of wx's
      bitmap.LoadFile(file.string(), wxBITMAP_TYPE_PNG);
    }
    // Both a missing file and an unreadable one end up here with a log line.
    if (!bitmap.IsOk()) platform::systemLog("Presets window: cannot read the row icon " + file.string() + ".");
    // A missing icon leaves an empty square rather than shifting the others.
    icons->Add(bitmap.IsOk() ? bitmap : wxBitmap(16, 16));
  }
  // The list is returned unowned; AssignImageList hands it to the table, which then deletes it.
  return icons;
}

// The ids start above wxID_HIGHEST so they do not clash with wx's own ids. Menu_KeyFrames and
// Menu_Tour have no menu item and are reached only through the accelerators.
enum MenuItem { Menu_Play = wxID_HIGHEST + 1, Menu_Rename, Menu_Explode, Menu_Update, Menu_AddView, Menu_Delete,
                Menu_ImportScenes, Menu_ImportPath, Menu_KeyFrames, Menu_Tour };

}  // namespace

PresetsFrame::PresetsFrame(HalvixPresetsController& controller)
    : wxFrame(nullptr, wxID_ANY, "Presets", wxDefaultPosition, wxSize(340, 460),
              wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP),
      controller_(controller) {
  // LoadRowIcons reads PNG files, so the PNG handler is added, but only when none is registered
  // yet.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  auto* content = new wxPanel(this);
  table_ = new HalvixTableView(content, controller);
  table_->AssignImageList(LoadRowIcons(), wxIMAGE_LIST_SMALL);

  auto* create = new wxBoxSizer(wxHORIZONTAL);
  addPresetViewButton_ = addButton(content, create, "+ View", &HalvixPresetsController::addPresetView);
  keyframeAnimationButton_ = addButton(content, create, "Key Frames", &HalvixPresetsController::addKeyframeAnimation);
  tourAnimationButton_ = addButton(content, create, "Tour", &HalvixPresetsController::addTourAnimation);
  auto* order = new wxBoxSizer(wxHORIZONTAL);
  moveUpButton_ = addButton(content, order, "Up", &HalvixPresetsController::moveItemUp);
  moveDownButton_ = addButton(content, order, "Down", &HalvixPresetsController::moveItemDown);
  deleteButton_ = addButton(content, order, "Delete", &HalvixPresetsController::deleteItem);
  auto* more = new wxBoxSizer(wxHORIZONTAL);
  recordButton_ = new wxToggleButton(content, wxID_ANY, "Record");
  recordButton_->SetToolTip("Record the camera's moves as a path");
  recordButton_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
    controller_.recordCameraMovement();
    // The toggle is set from the controller after the action, so a recording that does not start
    // shows the button off again.
    recordButton_->SetValue(controller_.isRecordingPath);
  });
  more->Add(recordButton_, 1, wxALL, 2);
  importPathButton_ = addButton(content, more, "Import...", &HalvixPresetsController::importPath);
  importPathButton_->SetToolTip("Import a camera path from a file of eye and target points (.csv)");
  generateMovieButton_ = addButton(content, more, "Movie", &HalvixPresetsController::generateMovie);
  generateMovieButton_->SetToolTip("Movie export is not available yet");

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(table_, 1, wxEXPAND | wxALL, 4);
  for (wxSizer* row : {create, order, more}) column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 2);
  column->AddSpacer(4);
  content->SetSizer(column);

  buildMenu();
  bindings_.push_back(controller.buttonStates.subscribe([this](const PresetButtonStates& s) { showButtonStates(s); }));
  bindings_.push_back(controller.isRecordingPath.subscribe([this](bool on) { recordButton_->SetValue(on); }));
  // As in showAndFollow, the current states are shown once beside the subscription.
  showButtonStates(controller.buttonStates);

  // Esc here stops a running animation, as it does in the model window.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) controller_.cancelOperation();
    // Skip lets Esc still reach the other handlers after the operation is cancelled.
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be vetoed goes ahead. Any other close keeps the window, and the
    // controller's close decides what happens.
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    controller_.close();
  });
}

// The subscriptions go first, so no callback reaches the buttons or the menu during teardown.
// menu_ is created in buildMenu and deleted here.
PresetsFrame::~PresetsFrame() {
  bindings_.clear();
  delete menu_;
}

wxButton* PresetsFrame::addButton(wxWindow* parent, wxSizer* row, const wxString& label,
                                  void (HalvixPresetsController::*action)()) {
  auto* button = new wxButton(parent, wxID_ANY, label);
  button->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) {
    // The table reports its selection before the action, so the action uses the rows the user sees
    // selected.
    table_->reportSelectionNow();
    (controller_.*action)();
  });
  row->Add(button, 1, wxALL, 2);
  return button;
}

void PresetsFrame::buildMenu() {
  menu_ = new wxMenu;
  menu_->Append(Menu_Play, "Play");
  menu_->Append(Menu_Rename, "Rename");
  menu_->AppendSeparator();
  menu_->Append(Menu_AddView, "Add View");
  menu_->Append(Menu_Update, "Update View");
  menu_->Append(Menu_Explode, "Explode");
  menu_->Append(Menu_Delete, "Delete");
  menu_->AppendSeparator();
  menu_->Append(Menu_ImportScenes, "Import Saved Views");
  menu_->Append(Menu_ImportPath, "Import Camera Path...");
  table_->setMenu(menu_);
  // The same commands from the keyboard: Ctrl+N a view, Ctrl+K key frames, Ctrl+T a tour,
  // Ctrl+I a camera path from a file.
  wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'N', Menu_AddView},
                               {wxACCEL_CTRL, 'K', Menu_KeyFrames},
                               {wxACCEL_CTRL, 'T', Menu_Tour},
                               {wxACCEL_CTRL, 'I', Menu_ImportPath}};
  // The accelerators send wxEVT_MENU with these ids to the frame.
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
  const auto onCommand = [this](wxCommandEvent& event) {
    table_->reportSelectionNow();
    switch (event.GetId()) {
      case Menu_Play: controller_.activatePreset(); break;
      case Menu_Rename:
        // Rename edits the selected row's label in the table. With no row selected it does
        // nothing.
        if (controller_.selection().selectedRow) table_->EditLabel(static_cast<long>(*controller_.selection().selectedRow));
        break;
      case Menu_AddView: controller_.addPresetView(); break;
      case Menu_Update: controller_.updateView(); break;
      case Menu_Explode: controller_.explode(); break;
      case Menu_Delete: controller_.deleteItem(); break;
      case Menu_ImportScenes: controller_.importScenes(); break;
      case Menu_ImportPath: controller_.importPath(); break;
      case Menu_KeyFrames: controller_.addKeyframeAnimation(); break;
      case Menu_Tour: controller_.addTourAnimation(); break;
      // Other ids are passed on to the rest of wx's handling.
      default: event.Skip();
    }
  };
  menu_->Bind(wxEVT_MENU, onCommand);
  // The handler is bound on the menu for its popup commands and on the frame for the accelerators.
  Bind(wxEVT_MENU, onCommand);
}

void PresetsFrame::showButtonStates(const PresetButtonStates& states) {
  addPresetViewButton_->Enable(states.addPresetView);
  keyframeAnimationButton_->Enable(states.keyframeAnimation);
  tourAnimationButton_->Enable(states.tourAnimation);
  moveUpButton_->Enable(states.moveUp);
  moveDownButton_->Enable(states.moveDown);
  deleteButton_->Enable(states.deleteItem);
  generateMovieButton_->Enable(states.generateMovie);
  // The menu follows the same rules; the other items are always there.
  const bool oneRow = controller_.selection().rows.size() == 1;
  // Play needs a selected row, and Rename needs exactly one row in the selection.
  menu_->Enable(Menu_Play, controller_.selection().selectedRow.has_value());
  menu_->Enable(Menu_Rename, oneRow);
  menu_->Enable(Menu_AddView, states.addPresetView);
  menu_->Enable(Menu_Update, states.updateView);
  menu_->Enable(Menu_Explode, states.explode);
  menu_->Enable(Menu_Delete, states.deleteItem);
}

void PresetsFrame::beginSheet(HalvixCreatePresetController& sheet) {
  // The dialog lives on the stack, so sheet_ points at it only while run is executing and is reset
  // before the dialog goes.
  CreatePresetDialog dialog(this, sheet);
  sheet_ = &dialog;
  dialog.run();
  sheet_ = nullptr;
}

void PresetsFrame::endSheet() {
  // Outside a running sheet this does nothing.
  if (sheet_) sheet_->sheetEnded();
}

WxPresetsWindowView::~WxPresetsWindowView() {
  // The table is detached before wx is asked to destroy the frame.
  frame_->table()->detach();
  frame_->Destroy();
}

void WxPresetsWindowView::show() {
  // placed_ is set even without a model window, so placement is tried only on the first show.
  if (!placed_ && modelWindow_) placeBeside(*frame_, *modelWindow_);
  placed_ = true;
  frame_->Show();
  frame_->Raise();
  // The keyboard goes to the list: Return plays, the arrows select, Delete deletes.
  frame_->table()->SetFocus();
}

void WxPresetsWindowView::hide() { frame_->Hide(); }

void WxPresetsWindowView::reloadData() { frame_->table()->reload(); }

void WxPresetsWindowView::selectRows(const std::vector<size_t>& rows) { frame_->table()->selectRows(rows); }

void WxPresetsWindowView::beep() { wxBell(); }
