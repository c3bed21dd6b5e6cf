// The presets window on wx under a display: a real double-click plays a row, a right click
// settles the selection as the table's rules say, a command typed right after a selection key
// acts on the rows shown, the Delete key deletes, a renamed row is
// stored, and the close box only hides the window and says so.
#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include "HalvixTableView.h"
#include "PresetsFrame.h"
#include "PresetsTestSupport.h"
#include "WindowPlacement.h"
#include "WxAppFixture.h"

namespace apptest {
namespace {

struct PresetsWindow : PresetsFixture {
  PresetsFrame* frame = nullptr;
  wxUIActionSimulator input;

  void SetUp() override {
    PresetsFixture::SetUp();
    makeWindowView = [this](HalvixPresetsController& presets) {
      frame = new PresetsFrame(presets);
      return std::make_unique<WxPresetsWindowView>(frame);
    };
  }
  void TearDown() override {
    controller.reset();
    for (int i = 0; i < 10; ++i) wxTheApp->Yield(true);  // lets wx delete the frame
    PresetsFixture::TearDown();
  }

  void openShown() {
    open();
    controller->togglePresetPanel();
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShownOnScreen(); }));
    frame->Raise();
  }
  HalvixTableView& table() { return *frame->table(); }
  // The middle of a row, on the screen.
  wxPoint rowCentre(long row) {
    wxRect rect;
    table().GetItemRect(row, rect);
    return table().ClientToScreen(rect.GetPosition() + wxSize(rect.GetWidth() / 3, rect.GetHeight() / 2));
  }
  bool pumpUntil(const std::function<bool()>& condition, double seconds = 20) {
    return pumpWxUntil(loop, condition, seconds);
  }
  void pump(double seconds) {
    pumpUntil([] { return false; }, seconds);
  }
};

// Without a window manager a window without a position opens at the screen's corner, over the
// model window's toolbar: the presets window opens beside the model window instead, and a
// window beside one at the screen's right edge stays on the screen.
TEST_F(PresetsWindow, OpensBesideTheModelWindowAndOnTheScreen) {
  wxWeakRef<wxFrame> model = new wxFrame(nullptr, wxID_ANY, "model", wxPoint(40, 60), wxSize(400, 300));
  model->Show();
  ASSERT_TRUE(pumpUntil([&] { return model->IsShownOnScreen(); }));
  makeWindowView = [this, &model](HalvixPresetsController& presets) {
    frame = new PresetsFrame(presets);
    return std::make_unique<WxPresetsWindowView>(frame, model.get());
  };
  openShown();
  if (HasFatalFailure()) return;
  pump(0.2);
  EXPECT_EQ(frame->GetScreenPosition(), wxPoint(model->GetScreenRect().GetRight() + 8, 60));

  const wxRect screen = wxDisplay(model.get()).GetClientArea();
  model->Move(screen.GetRight() - 200, 60);
  pump(0.2);
  placeBeside(*frame, *model);
  pump(0.2);
  EXPECT_EQ(frame->GetScreenRect().GetRight(), screen.GetRight()) << "off the screen's right edge";
  EXPECT_EQ(frame->GetScreenPosition().y, 60);
  model->Destroy();
}

TEST_F(PresetsWindow, DoubleClickingARowPlaysIt) {
  storePresets({makeView("Here", {0, 0, 60}), makeView("There", {300, 40, 90})});
  openShown();
  if (HasFatalFailure()) return;
  ASSERT_EQ(table().GetItemCount(), 2);
  EXPECT_EQ(table().GetItemText(1), "There");
  ASSERT_TRUE(input.MouseMove(rowCentre(1)));
  ASSERT_TRUE(input.MouseDblClick());
  EXPECT_TRUE(pumpUntil([&] { return cameraPosition() == Eigen::Vector3f(300, 40, 90); }))
      << "the double-click did not play the row";
  EXPECT_EQ(presets->selection().rows, (std::vector<size_t>{1}));
}

TEST_F(PresetsWindow, ARightClickSettlesTheSelectionFirst) {
  storePresets({makeView("A"), makeView("B"), makeView("C")});
  openShown();
  if (HasFatalFailure()) return;
  table().setMenu(nullptr);  // the menu is modal; the selection is what is checked here
  presets->tableViewSelectionDidChange({{0, 1}, 1});
  table().selectRows({0, 1});

  struct Case {
    const char* what;
    std::optional<long> row;  // none: below the rows
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {"a selected row keeps the selection", 1, {0, 1}},
      {"an unselected row is selected alone", 2, {2}},
      {"no row clears the selection", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const wxPoint at = c.row ? rowCentre(*c.row) : table().ClientToScreen(wxPoint(20, table().GetClientSize().y - 5));
    ASSERT_TRUE(input.MouseMove(at));
    ASSERT_TRUE(input.MouseClick(wxMOUSE_BTN_RIGHT));
    EXPECT_TRUE(pumpUntil([&] { return presets->selection().rows == c.expected; }))
        << ::testing::PrintToString(presets->selection().rows);
    EXPECT_EQ(table().selectedRows(), c.expected);
  }
}

// On a busy main loop a selection key and the command typed after it are read in one go, before
// the table tells the controller of the new selection: the command still acts on the rows shown.
TEST_F(PresetsWindow, ACommandRightAfterASelectionKeyActsOnTheRowsShown) {
  storePresets({makeView("A"), makeView("B"), makeView("C")});
  openShown();
  if (HasFatalFailure()) return;
  table().Select(1, true);
  wxListEvent selected(wxEVT_LIST_ITEM_SELECTED, table().GetId());
  selected.SetEventObject(&table());
  table().ProcessWindowEvent(selected);
  ASSERT_TRUE(presets->selection().rows.empty()) << "the report was not queued";

  wxWindow* button = wxWindow::FindWindowByLabel("Delete", frame);
  ASSERT_NE(button, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->ProcessWindowEvent(click);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(PresetsWindow, TheDeleteKeyDeletesAndARenameIsStored) {
  storePresets({makeView("A"), makeView("B")});
  openShown();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(input.MouseMove(rowCentre(0)));
  ASSERT_TRUE(input.MouseClick());
  ASSERT_TRUE(pumpUntil([&] { return presets->selection().rows == std::vector<size_t>{0}; }));
  ASSERT_TRUE(input.Char(WXK_DELETE));
  EXPECT_TRUE(pumpUntil([&] { return names() == std::vector<std::string>{"B"}; }));
  EXPECT_EQ(table().GetItemCount(), 1);
  EXPECT_EQ(storedOrder(), guids());

  // Renaming in place: the text typed into the row's editor goes to the host's store.
  wxTextCtrl* editor = table().EditLabel(0);
  ASSERT_NE(editor, nullptr);
  editor->SetValue("Garden");
  ASSERT_TRUE(input.Char(WXK_RETURN));
  EXPECT_TRUE(pumpUntil([&] { return names() == std::vector<std::string>{"Garden"}; }));
  EXPECT_EQ(Utf8Of(storedPreset(guids()[0])->name), "Garden");
  EXPECT_EQ(table().GetItemText(0), "Garden");
}

TEST_F(PresetsWindow, TheCloseBoxHidesTheWindowAndSaysSo) {
  openShown();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(presets->isVisible);
  frame->Close();
  EXPECT_TRUE(pumpUntil([&] { return !frame->IsShown(); }));
  EXPECT_FALSE(presets->isVisible);
  controller->togglePresetPanel();
  EXPECT_TRUE(pumpUntil([&] { return frame->IsShown(); }));
}

}  // namespace
}  // namespace apptest
