// The new-preset sheet's camera speed on wx: a typed speed the sheet refuses is not applied
// under a clamped value the field does not show.
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include <memory>
#include <set>
#include <string>

#include "CreatePresetDialog.h"
#include "WxAppFixture.h"
#include "app/presets/HalvixCreatePresetController.h"

namespace apptest {
namespace {

// Key under which the defaults keep the camera speed; SetUp seeds it with 50, so a refused entry
// can be seen to leave 50 in place.
constexpr const char* kSpeedKey = "PresetCreation_CameraSpeed";

struct CreatePresetSheet : WxAppFixture {
  // -1 means the sheet has not ended; the controller's end callback overwrites it with its code.
  int endCode = -1;
  std::unique_ptr<HalvixCreatePresetController> sheet;
  CreatePresetDialog* dialog = nullptr;
  wxUIActionSimulator input;

  void SetUp() override {
    WxAppFixture::SetUp();
    defaults->setDouble(kSpeedKey, 50.0);
    // The controller gets an empty set of names and a callback that records the end code in
    // endCode.
    sheet = std::make_unique<HalvixCreatePresetController>(PresetCreation_KeyFrameAnimation, "Path 1",
                                                           std::set<std::string>{}, *defaults, dialogs,
                                                           [this](int code) { endCode = code; });
    // The dialog has no parent and is freed by Destroy in TearDown, not by any smart pointer.
    dialog = new CreatePresetDialog(nullptr, *sheet);
    dialog->Show();
  }
  void TearDown() override {
    dialog->Destroy();
    // Yielding lets wx carry out the pending deletion before the base fixture tears down.
    wxTheApp->Yield(true);
    WxAppFixture::TearDown();
  }
  // Typed as a user types, and confirmed with a click on OK.
  void typeAndConfirm(const char* speed) {
    wxSpinCtrlDouble* field = dialog->speedField();
    dialog->Raise();
    field->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == field; }, 10)) << "the field did not take the keyboard";
    // Ctrl+A selects the field's whole text, so the typed speed replaces it rather than adding to
    // it.
    ASSERT_TRUE(input.Char('A', wxMOD_CONTROL));
    ASSERT_TRUE(input.Text(speed));
    // Waits until the field shows exactly the typed text, so the click on OK cannot overtake the
    // keystrokes.
    ASSERT_TRUE(pumpUntil([&] { return field->GetTextValue() == speed; }, 10)) << "shows " << field->GetTextValue();
    wxWindow* ok = dialog->FindWindow(wxID_OK);
    ASSERT_TRUE(input.MouseMove(ok->GetScreenRect().GetPosition() + ok->GetSize() / 2));
    ASSERT_TRUE(input.MouseClick());
    // The condition is never true, so this only pumps events for 0.2 s and lets the click take
    // effect.
    pumpUntil([] { return false; }, 0.2);
  }
  double shownSpeed() {
    double shown = -1;
    // If the text does not parse, shown stays -1, so the caller's comparison fails too.
    EXPECT_TRUE(dialog->speedField()->GetTextValue().ToDouble(&shown)) << dialog->speedField()->GetTextValue();
    return shown;
  }
};

TEST_F(CreatePresetSheet, ASpeedBelowTheLeastIsRefusedAndTheFieldShowsTheSpeedKept) {
  for (const char* typed : {"0", "-3"}) {
    SCOPED_TRACE(typed);
    typeAndConfirm(typed);
    EXPECT_EQ(endCode, -1) << "the sheet ended";
    EXPECT_EQ(shownSpeed(), 50.0);
    EXPECT_EQ(defaults->doubleForKey(kSpeedKey), 50.0);
  }
  // An accepted speed ends the sheet and reaches both the defaults and the controller.
  typeAndConfirm("75");
  EXPECT_NE(endCode, -1) << "a good speed left the sheet up";
  EXPECT_EQ(defaults->doubleForKey(kSpeedKey), 75.0);
  EXPECT_EQ(sheet->cameraSpeed(), 75.0);
}

}  // namespace
}  // namespace apptest
