#include "HalvixTableView.h"

#include <wx/menu.h>

#include "app/presets/HalvixPresetsController.h"

HalvixTableView::HalvixTableView(wxWindow* parent, HalvixPresetsController& controller)
    : wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_EDIT_LABELS | wxLC_NO_HEADER),
      controller_(controller) {
  AppendColumn("PresetName", wxLIST_FORMAT_LEFT, 260);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    SetColumnWidth(0, std::max(GetClientSize().GetWidth() - 4, 40));
    event.Skip();
  });

  // Range selections in a virtual list arrive as several events, or as none per row: the
  // whole selection is read once after the events of one user action.
  for (auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED, wxEVT_LIST_ITEM_FOCUSED})
    Bind(type, [this](wxListEvent&) { reportSelection(); });
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
    controller_.tableViewSelectionDidChange({selectedRows(), static_cast<size_t>(event.GetIndex())});
    controller_.activatePreset();
  });
  Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
    const int key = event.GetKeyCode();
    reportSelectionNow();
    if (key == WXK_DELETE || key == WXK_BACK || key == WXK_NUMPAD_DELETE) controller_.deleteBackward();
    else event.Skip();
  });
  Bind(wxEVT_LIST_END_LABEL_EDIT, &HalvixTableView::onEndLabelEdit, this);
  rowsWindow()->Bind(wxEVT_RIGHT_DOWN, &HalvixTableView::onRightDown, this);
}

HalvixTableView::~HalvixTableView() {
  // wx's list sends selection events while its own destructor takes the rows down; by then
  // this part of the object is gone, so none of them may reach the handlers bound above.
  SetEvtHandlerEnabled(false);
}

wxWindow* HalvixTableView::rowsWindow() const {
  // wx's own list draws its rows in a child window of its own class, which takes the mouse.
  for (wxWindow* child : GetChildren())
    if (child->GetClassInfo()->IsKindOf(wxCLASSINFO(wxScrolledWindow)) ||
        wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow")
      return child;
  return const_cast<HalvixTableView*>(this);
}

wxString HalvixTableView::OnGetItemText(long item, long) const {
  const std::string name = controller_.nameAt(static_cast<size_t>(item));
  return wxString::FromUTF8(name.data(), name.size());
}

int HalvixTableView::OnGetItemImage(long item) const {
  switch (controller_.iconAt(static_cast<size_t>(item))) {
    case PresetIcon::View: return 0;
    case PresetIcon::ImportedView: return 1;
    case PresetIcon::KeyFrameAnimation: return 2;
    case PresetIcon::None: break;
  }
  return -1;
}

void HalvixTableView::reload() {
  SetItemCount(static_cast<long>(controller_.numberOfRows()));
  Refresh();
}

void HalvixTableView::selectRows(const std::vector<size_t>& rows) {
  selectingRows_ = true;
  for (long item = GetFirstSelected(); item != -1; item = GetNextSelected(item)) Select(item, false);
  for (size_t row : rows) Select(static_cast<long>(row), true);
  if (!rows.empty()) {
    Focus(static_cast<long>(rows.back()));
  }
  selectingRows_ = false;
}

std::vector<size_t> HalvixTableView::selectedRows() const {
  std::vector<size_t> rows;
  for (long item = GetFirstSelected(); item != -1; item = GetNextSelected(item)) rows.push_back(static_cast<size_t>(item));
  return rows;
}

void HalvixTableView::reportSelection() {
  if (selectingRows_ || reportPending_) return;
  reportPending_ = true;
  CallAfter([this] { reportSelectionNow(); });
}

void HalvixTableView::reportSelectionNow() {
  if (!reportPending_) return;
  reportPending_ = false;
  if (detached_) return;
  std::vector<size_t> rows = selectedRows();
  const long focused = GetFocusedItem();
  std::optional<size_t> last;
  if (focused >= 0 && IsSelected(focused)) last = static_cast<size_t>(focused);
  controller_.tableViewSelectionDidChange({std::move(rows), last});
}

void HalvixTableView::onRightDown(wxMouseEvent& event) {
  int flags = 0;
  const long row = HitTest(event.GetPosition(), flags);
  if (row < 0) selectRows({});
  else if (!IsSelected(row)) selectRows({static_cast<size_t>(row)});
  controller_.tableViewSelectionDidChange({selectedRows(), row >= 0 ? std::optional<size_t>(row) : std::nullopt});
  if (menu_) PopupMenu(menu_);
}

void HalvixTableView::onEndLabelEdit(wxListEvent& event) {
  // The controller holds the names: the list shows what it stored, or the old name.
  event.Veto();
  if (!event.IsEditCancelled()) controller_.setNameAt(static_cast<size_t>(event.GetIndex()), event.GetLabel().utf8_string());
  RefreshItem(event.GetIndex());
}
