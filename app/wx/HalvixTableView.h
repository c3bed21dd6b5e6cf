// The presets table: a virtual list over the presets controller's rows, each showing its icon
// and its name, which the user edits in place. Delete and Backspace ask the controller to
// delete; a right click first settles the selection (an unselected row alone, no row none, a
// selected row keeps the selection) and then opens the table's menu; a double-click or
// Return plays the row.
#pragma once

#include <wx/listctrl.h>

#include <vector>

class HalvixPresetsController;
class wxMenu;

class HalvixTableView final : public wxListView {
 public:
  HalvixTableView(wxWindow* parent, HalvixPresetsController& controller);
  ~HalvixTableView() override;

  // Shown on a right click; owned by the caller.
  void setMenu(wxMenu* menu) { menu_ = menu; }
  // The rows changed: the row count and every shown row.
  void reload();
  void selectRows(const std::vector<size_t>& rows);
  std::vector<size_t> selectedRows() const;
  // The window under the rows (the one that takes the mouse and the keys).
  wxWindow* rowsWindow() const;
  // Makes the selection report still queued now: a command typed right after a selection key
  // (the keys read in one go on a busy main loop) acts on the rows the table shows.
  void reportSelectionNow();
  // The controller is going: a selection report still queued is dropped.
  void detach() { detached_ = true; }

 private:
  wxString OnGetItemText(long item, long column) const override;
  int OnGetItemImage(long item) const override;

  void reportSelection();
  void onRightDown(wxMouseEvent& event);
  void onEndLabelEdit(wxListEvent& event);

  HalvixPresetsController& controller_;
  wxMenu* menu_ = nullptr;
  bool selectingRows_ = false;  // the controller moves the selection: nothing to report
  bool reportPending_ = false;
  bool detached_ = false;
};
