// The model window's panels, sheets and popovers on a real window under a display, with a
// rendering engine behind it: each opens from its button, a changed value reaches the next
// finished frame, Esc on a sheet changes nothing, the toolbar leaves the keyboard with the
// render view, and the saved light settings are there again for a new window of a new run.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <cmath>
#include <functional>

#include "BackgroundSettingsSheet.h"
#include "CameraSettingsPopover.h"
#include "EyeHeightPopover.h"
#include "HalvixFrame.h"
#include "LightImageSettingsPanel.h"
#include "PreferencesSheet.h"
#include "WxAppFixture.h"
#include "WxPanelViews.h"
#include "app/panels/ModelWindowPanels.h"
#include "platform/ScriptedDialogs.h"

namespace apptest {
namespace {

// The frame's window, keeping the last image it showed.
class RecordingWindow final : public HalvixWindowView, public WxModelWindow {
 public:
  explicit RecordingWindow(HalvixFrame* frame) : inner_(frame) {}
  void display() override { inner_.display(); }
  PixelSize renderViewSize() const override { return inner_.renderViewSize(); }
  void showImage(const RenderedImage& image) override {
    last = image;
    inner_.showImage(image);
  }
  void setFlyMode(bool fly) override { inner_.setFlyMode(fly); }
  void setBlocking(bool blocking) override { inner_.setBlocking(blocking); }
  void paintNow() override { inner_.paintNow(); }
  void beginCaptureSheet() override { inner_.beginCaptureSheet(); }
  void endCaptureSheet() override { inner_.endCaptureSheet(); }
  void stopNavigation() override { inner_.stopNavigation(); }
  wxFrame* topLevel() const override { return inner_.frame(); }

  RenderedImage last;

 private:
  WxWindowView inner_;
};

// Mean of the red, green and blue channels over the frame, 0 to 255.
double MeanLevel(const RenderedImage& image) {
  double sum = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 4) sum += image.pixels[i] + image.pixels[i + 1] + image.pixels[i + 2];
  return sum / (3.0 * static_cast<double>(image.pixels.size() / 4));
}

// Mean absolute difference per channel between two frames of one size.
double MeanDifference(const RenderedImage& a, const RenderedImage& b) {
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int{a.pixels[i]} - int{b.pixels[i]});
  return sum / static_cast<double>(a.pixels.size());
}

template <class Window>
Window* FindTopLevel() {
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* found = dynamic_cast<Window*>(window); found && found->IsShown() && !found->IsBeingDeleted()) return found;
  return nullptr;
}

struct PanelsOnScreen : WxAppFixture {
  platform::ScriptedDialogs dialogs;
  HalvixFrame* frame = nullptr;
  RecordingWindow* window = nullptr;
  std::shared_ptr<HalvixController> controller;
  std::vector<RenderedImage> finished;
  // The status text of each finished rendering, in the order of `finished`.
  std::vector<std::string> finishedStatus;
  platform::Subscription finishWatch;
  wxUIActionSimulator input;

  void SetUp() override {
    AppFixture::SetUp();
    openWindow();
  }
  void TearDown() override {
    closeWindow();
    AppFixture::TearDown();
  }

  // A window over an empty model whose camera looks a little down at the horizon on a summer
  // afternoon: the picture is all sky or background image. Rendered to its end.
  void openWindow() {
    ModelWindowServices s = services();
    s.dialogs = &dialogs;
    s.panelViews = WxPanelViewFactories();
    s.makeWindow = [this](HalvixController& c) {
      // Small, but large enough for clouds to show.
      c.renderer().renderer()->SetSkyFaceSize(64, 64);
      frame = new HalvixFrame(c, loop);
      auto made = std::make_unique<RecordingWindow>(frame);
      window = made.get();
      return made;
    };
    controller = std::make_shared<HalvixController>(std::make_shared<HXDocument>(nullptr, "model"), s,
                                                     [](HXDocument&) {});
    const float position[3] = {0, 0, 60}, direction[3] = {1, 0, -0.1f}, up[3] = {0, 0, 1}, target[3] = {100, 0, 60};
    engine().SetCamera(position, direction, up, 1.0f, target, false, 0, 1);
    engine().SetBackgroundSettings(0.0f, 48.1f, 11.6f, 2024, 6, 21, 17, 0, 0, 1.0f);  // a summer afternoon
    finishWatch = controller->statusMessage.subscribe([this](const std::string& text) {
      if (text.rfind("Rendering finished.", 0) == 0) {
        finished.push_back(window->last);
        finishedStatus.push_back(text);
      }
    });
    controller->showWindow();
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShownOnScreen(); }));
    controller->prepareRendering(false);
    ASSERT_NE(nextFinishedFrame(), nullptr) << "the first rendering never finished";
  }
  void closeWindow() {
    finishWatch.reset();
    if (controller) controller->windowWillClose();
    controller.reset();
    for (int i = 0; i < 10; ++i) wxTheApp->Yield(true);  // lets wx delete the windows
  }

  engine::RaytraceImpl& engine() { return *controller->renderer().renderer(); }
  const PanelControls& controls() { return frame->panelControls(); }

  void pump(double seconds) {
    pumpUntil([] { return false; }, seconds);
  }
  // The frame of the next rendering that finishes; null when none does.
  const RenderedImage* nextFinishedFrame() { return finishedFrameAfter(finished.size()); }
  // For a change whose frame may finish while the click that made it is still pumping.
  const RenderedImage* finishedFrameAfter(size_t count) {
    if (!pumpUntil([&] { return finished.size() > count; }, 60)) return nullptr;
    return &finished.back();
  }

  // A click with the pointer in the middle of the control, as the user makes it.
  void click(wxWindow* control) {
    ASSERT_TRUE(pumpUntil([&] { return control->IsShownOnScreen(); }));
    const wxRect area = control->GetScreenRect();
    ASSERT_TRUE(input.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2));
    pump(0.05);
    ASSERT_TRUE(input.MouseClick());
    pump(0.2);
  }
  template <class Window>
  Window* clickToOpen(wxWindow* button) {
    click(button);
    Window* opened = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (opened = FindTopLevel<Window>()) != nullptr; }))
        << "the button opened nothing";
    return opened;
  }
  // What a control sends when the user picks a value in it.
  static void send(wxWindow* control, const wxEventTypeTag<wxCommandEvent>& type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->HandleWindowEvent(event);
  }
  static void choose(wxChoice* popUp, int item) {
    popUp->SetSelection(item);
    send(popUp, wxEVT_CHOICE, item);
  }
  static void choose(wxRadioBox* radio, int item) {
    radio->SetSelection(item);
    send(radio, wxEVT_RADIOBOX, item);
  }
  static void slide(wxSlider* slider, int value) {
    slider->SetValue(value);
    send(slider, wxEVT_SLIDER, value);
  }
  static void enter(wxSpinCtrlDouble* field, double value) {
    field->SetValue(value);
    wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, field->GetId(), value);
    event.SetEventObject(field);
    field->HandleWindowEvent(event);
  }
  // Clicks into a text field and types, replacing its text. Each step waits until it took
  // effect: a click still on its way would put the caret into the selection, and a sheet's
  // field takes Enter as a press of the sheet's OK button.
  void type(wxTextCtrl* field, const char* text) {
    click(field);
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == field; })) << "the field did not take the keyboard";
    field->SelectAll();
    ASSERT_TRUE(input.Text(text));
    ASSERT_TRUE(pumpUntil([&] { return field->GetValue() == text; })) << "typed " << text << ", shows " << field->GetValue();
  }
  // Types into a field that takes its text with Enter, and presses Enter.
  void typeAndEnter(wxTextCtrl* field, const char* text) {
    type(field, text);
    ASSERT_TRUE(input.Char(WXK_RETURN));
  }
};

TEST_F(PanelsOnScreen, TheRenderViewHasTheKeyboardAtOnceAndToolbarClicksLeaveItThereStayOnTopToggles) {
  wxWindow* view = frame->renderViewPanel();
  EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == view; })) << "the view did not take the focus";
  EXPECT_FALSE(controls().presetsButton->IsEnabled()) << "this window has no presets window";
  click(controls().headerButtons.back());  // On Top
  EXPECT_TRUE(frame->HasFlag(wxSTAY_ON_TOP));
  EXPECT_TRUE(controller->panels().isStayOnTop);
  EXPECT_EQ(wxWindow::FindFocus(), view) << "the toolbar button kept the focus";
  click(controls().headerButtons.back());
  EXPECT_FALSE(frame->HasFlag(wxSTAY_ON_TOP));
}

// A sheet takes the keyboard while it is up; once it closes, by OK or by Esc, the walk keys
// drive the view again without a click into it (no window manager hands the keyboard back).
// So after a reload or a capture, which block the window meanwhile.
TEST_F(PanelsOnScreen, TheKeyboardComesBackToTheRenderViewWhenASheetCloses) {
  wxWindow* view = frame->renderViewPanel();
  const HalvixRenderView& navigation = frame->renderViewPanel()->renderView();
  ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == view; })) << "the view did not take the focus";
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "closed by Esc" : "closed by OK");
    auto* sheet = clickToOpen<PreferencesSheet>(controls().preferencesButton);
    ASSERT_NE(sheet, nullptr);
    if (byEscape) {
      ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() && wxGetTopLevelParent(wxWindow::FindFocus()) == sheet; }));
      ASSERT_TRUE(input.Char(WXK_ESCAPE));
    } else {
      click(sheet->FindWindow(wxID_OK));
    }
    ASSERT_TRUE(pumpUntil([&] { return FindTopLevel<PreferencesSheet>() == nullptr; })) << "the sheet stayed";
    EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == view; }, 5)) << "the view did not get the keyboard back";
    ASSERT_TRUE(input.KeyDown('w'));
    EXPECT_TRUE(pumpUntil([&] { return navigation.heldKeys().forward; }, 5)) << "w did not reach the view";
    ASSERT_TRUE(input.KeyUp('w'));
    EXPECT_TRUE(pumpUntil([&] { return !navigation.heldKeys().forward; }, 5));
  }
  // The window blocks its controls while the model reloads, and while an image is captured.
  frame->setBlocking(true);
  pump(0.2);
  frame->setBlocking(false);
  EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == view; }, 5)) << "not back after a reload";
  frame->beginCaptureSheet();
  pump(0.2);
  frame->endCaptureSheet();
  EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == view; }, 5)) << "not back after a capture";
}

TEST_F(PanelsOnScreen, EveryButtonOfTheHeaderAndFooterShowsItsWholeLabelWithRoomAround) {
  controller->renderer().eyeHeight = 1234.5f;  // the footer's longest label
  std::vector<wxWindow*> buttons = controls().headerButtons;
  buttons.push_back(controls().eyeHeightButton);
  for (wxWindow* button : buttons) {
    const wxString label = wxControl::RemoveMnemonics(button->GetLabel());
    EXPECT_TRUE(pumpUntil([&] { return button->GetSize().x >= button->GetTextExtent(label).x + 8; }, 5))
        << label << ": " << button->GetTextExtent(label).x << " wide in a button of " << button->GetSize().x;
    EXPECT_TRUE(frame->GetClientRect().Contains(frame->ScreenToClient(button->GetScreenRect().GetBottomRight())))
        << label << " lies outside the window";
  }
}

// The footer cuts a long status short; the whole of it is the field's tooltip.
TEST_F(PanelsOnScreen, AStatusTooLongForTheFooterIsWholeInItsTooltip) {
  const std::string text = "Rendering finished. Samples=30 Time=4.25s " + std::string(400, 'x');
  controller->rendererUpdateMessage(controller->renderer(), text);
  std::function<wxStaticText*(wxWindow*)> findStatus = [&](wxWindow* parent) -> wxStaticText* {
    for (wxWindow* child : parent->GetChildren()) {
      if (auto* label = dynamic_cast<wxStaticText*>(child); label && label->GetLabel() == text) return label;
      if (wxStaticText* found = findStatus(child)) return found;
    }
    return nullptr;
  };
  wxStaticText* status = findStatus(frame);
  ASSERT_NE(status, nullptr);
  EXPECT_LT(status->GetSize().x, status->GetTextExtent(text).x) << "the footer is to cut this text";
  EXPECT_EQ(status->GetToolTipText().utf8_string(), text);
}

TEST_F(PanelsOnScreen, LightPanelOpensFromItsButtonAndABrighterExposureReachesTheNextFrame) {
  const double before = MeanLevel(finished.back());
  auto* panel = clickToOpen<LightImageSettingsPanel>(controls().lightImageButton);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(controls().lightImageButton->GetValue());
  enter(panel->exposureField(), 3.0);
  EXPECT_EQ(engine().exposure(), 3.0f);
  const RenderedImage* brighter = nextFinishedFrame();
  ASSERT_NE(brighter, nullptr);
  EXPECT_GT(MeanLevel(*brighter), before * 1.3) << "before " << before << ", after " << MeanLevel(*brighter);

  click(controls().lightImageButton);
  EXPECT_TRUE(pumpUntil([&] { return !panel->IsShown(); }));
  EXPECT_FALSE(controls().lightImageButton->GetValue());
}

TEST_F(PanelsOnScreen, BackgroundSheetTurnsToAnotherSkyThenARotatedImageAndEscChangesNothing) {
  ASSERT_FALSE(engine().backgroundTextureNames().empty()) << "the application's background images";
  const RenderedImage clearSky = finished.back();

  auto* sheet = clickToOpen<BackgroundSettingsSheet>(controls().backgroundButton);
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(frame->IsEnabled()) << "the window takes no input while its sheet is up";
  choose(sheet->typePopUp(), engine::BackgroundSimulation_Cloudy2);
  size_t before = finished.size();
  click(sheet->FindWindow(wxID_OK));
  EXPECT_TRUE(pumpUntil([&] { return FindTopLevel<BackgroundSettingsSheet>() == nullptr; }));
  EXPECT_TRUE(frame->IsEnabled());
  EXPECT_EQ(engine().backgroundSimulationType(), engine::BackgroundSimulation_Cloudy2);
  const RenderedImage* cloudy = finishedFrameAfter(before);
  ASSERT_NE(cloudy, nullptr);
  EXPECT_GT(MeanDifference(clearSky, *cloudy), 2.0) << "another sky preset looks the same";

  sheet = clickToOpen<BackgroundSettingsSheet>(controls().backgroundButton);
  ASSERT_NE(sheet, nullptr);
  choose(sheet->modeRadio(), BackgroundModeTag_Image);
  choose(sheet->typePopUp(), 0);
  before = finished.size();
  click(sheet->FindWindow(wxID_OK));
  const RenderedImage* image = finishedFrameAfter(before);
  ASSERT_NE(image, nullptr);

  sheet = clickToOpen<BackgroundSettingsSheet>(controls().backgroundButton);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->offsetSlider()->IsEnabled());
  slide(sheet->offsetSlider(), 180);
  const RenderedImage imageBefore = *image;
  before = finished.size();
  click(sheet->FindWindow(wxID_OK));
  const RenderedImage* rotated = finishedFrameAfter(before);
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(engine().backgroundOffset(), 180);
  EXPECT_GT(MeanDifference(imageBefore, *rotated), 2.0) << "the turned image looks the same";

  // Esc: the edits go with the sheet.
  sheet = clickToOpen<BackgroundSettingsSheet>(controls().backgroundButton);
  ASSERT_NE(sheet, nullptr);
  choose(sheet->modeRadio(), BackgroundModeTag_Sky);
  choose(sheet->typePopUp(), engine::BackgroundSimulation_Fine1);
  click(sheet->typePopUp()->GetParent());
  ASSERT_TRUE(input.Char(WXK_ESCAPE));
  EXPECT_TRUE(pumpUntil([&] { return FindTopLevel<BackgroundSettingsSheet>() == nullptr; })) << "Esc left the sheet";
  EXPECT_EQ(engine().backgroundType(), engine::BackgroundType_Image);
  EXPECT_EQ(engine().backgroundOffset(), 180);
  EXPECT_EQ(engine().backgroundSimulationType(), engine::BackgroundSimulation_Cloudy2);
}

// The first sky preset and the first background image hold the same place in their lists:
// turning to the images must still show the image the window renders with.
TEST_F(PanelsOnScreen, BackgroundSheetTurnedToTheImagesShowsTheWindowsImage) {
  ASSERT_FALSE(engine().backgroundTextureNames().empty()) << "the application's background images";
  engine().SetBackgroundTexture(engine().backgroundTextureNames().front());
  ASSERT_EQ(engine().backgroundSimulationType(), engine::BackgroundSimulation_ClearSky);
  auto* sheet = clickToOpen<BackgroundSettingsSheet>(controls().backgroundButton);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->typePopUp()->GetSelection(), engine::BackgroundSimulation_ClearSky);
  choose(sheet->modeRadio(), BackgroundModeTag_Image);
  EXPECT_EQ(sheet->typePopUp()->GetSelection(), 0) << "no image shown as chosen";
  click(sheet->FindWindow(wxID_CANCEL));
  EXPECT_TRUE(pumpUntil([&] { return FindTopLevel<BackgroundSettingsSheet>() == nullptr; }));
}

TEST_F(PanelsOnScreen, PreferencesSheetTypingSamplesMakesTheNextRenderingStopThere) {
  auto* sheet = clickToOpen<PreferencesSheet>(controls().preferencesButton);
  ASSERT_NE(sheet, nullptr);
  type(sheet->samplesField(), "3");
  const size_t before = finished.size();
  click(sheet->FindWindow(wxID_OK));
  EXPECT_TRUE(pumpUntil([&] { return FindTopLevel<PreferencesSheet>() == nullptr; })) << "OK left the sheet";
  EXPECT_EQ(defaults->integerForKey("TerminationSamples"), 3);
  EXPECT_EQ(engine().terminationValue(), 3);
  ASSERT_NE(finishedFrameAfter(before), nullptr);
  // The rendering that OK started; another may have begun since.
  EXPECT_EQ(finishedStatus[before].rfind("Rendering finished. Samples=3 ", 0), 0u) << finishedStatus[before];

  // Esc after editing: neither the defaults nor the engine change.
  sheet = clickToOpen<PreferencesSheet>(controls().preferencesButton);
  ASSERT_NE(sheet, nullptr);
  type(sheet->samplesField(), "9");
  ASSERT_TRUE(input.Char(WXK_ESCAPE));
  EXPECT_TRUE(pumpUntil([&] { return FindTopLevel<PreferencesSheet>() == nullptr; })) << "Esc left the sheet";
  EXPECT_EQ(defaults->integerForKey("TerminationSamples"), 3);
  EXPECT_EQ(engine().terminationValue(), 3);
}

TEST_F(PanelsOnScreen, CameraPopoverNarrowsTheViewAndTheEyeHeightPopoverConstrainsIt) {
  const RenderedImage wide = finished.back();
  auto* popover = clickToOpen<CameraSettingsPopover>(controls().cameraSettingsButton);
  ASSERT_NE(popover, nullptr);
  enter(popover->fieldOfViewField(), 20.0);
  EXPECT_EQ(controls().cameraSettingsButton->GetLabel(), "FOV: 20.0  DOF: OFF");
  const RenderedImage* narrow = nextFinishedFrame();
  ASSERT_NE(narrow, nullptr);
  EXPECT_GT(MeanDifference(wide, *narrow), 2.0) << "a narrower view looks the same";

  // A click into the view is a click elsewhere.
  click(frame->renderViewPanel());
  EXPECT_TRUE(pumpUntil([&] { return FindTopLevel<CameraSettingsPopover>() == nullptr; }));

  auto* eyeHeight = clickToOpen<EyeHeightPopover>(controls().eyeHeightButton);
  ASSERT_NE(eyeHeight, nullptr);
  auto* field = dynamic_cast<wxTextCtrl*>(eyeHeight->GetChildren()[0]);
  for (wxWindow* child : eyeHeight->GetChildren())
    if (auto* text = dynamic_cast<wxTextCtrl*>(child)) field = text;
  ASSERT_NE(field, nullptr);
  const float typedOver = controller->renderer().eyeHeight.get();
  typeAndEnter(field, "-3");
  EXPECT_TRUE(pumpUntil([&] { return controller->renderer().eyeHeight.get() != typedOver; })) << "Enter took nothing";
  EXPECT_EQ(controller->renderer().eyeHeight.get(), 0.5f);
  EXPECT_EQ(field->GetValue(), "0.5\"");
  EXPECT_EQ(controls().eyeHeightButton->GetLabel(), "Eye height: 0.5\"");
}

TEST_F(PanelsOnScreen, TheEyeHeightStepperStepsAnInchEachWayAndLeavesTheWindowResponsive) {
  controller->renderer().eyeHeight = 62.25f;
  auto* popover = clickToOpen<EyeHeightPopover>(controls().eyeHeightButton);
  ASSERT_NE(popover, nullptr);
  wxSpinButton* stepper = nullptr;
  for (wxWindow* child : popover->GetChildren())
    if (auto* found = dynamic_cast<wxSpinButton*>(child)) stepper = found;
  ASSERT_NE(stepper, nullptr);
  // GTK lays the stepper out as a minus half and a plus half.
  auto clickHalf = [&](bool plus) {
    const wxRect area = stepper->GetScreenRect();
    ASSERT_TRUE(input.MouseMove(area.GetLeft() + area.GetWidth() * (plus ? 3 : 1) / 4, area.GetTop() + area.GetHeight() / 2));
    pump(0.05);
    ASSERT_TRUE(input.MouseClick());
  };
  auto heightBecomes = [&](float height) {
    return pumpUntil([&] { return controller->renderer().eyeHeight.get() == height; });
  };
  clickHalf(true);
  EXPECT_TRUE(heightBecomes(63.25f)) << controller->renderer().eyeHeight.get();
  clickHalf(false);
  clickHalf(false);
  EXPECT_TRUE(heightBecomes(61.25f)) << controller->renderer().eyeHeight.get();
  pump(0.5);
  EXPECT_EQ(controller->renderer().eyeHeight.get(), 61.25f) << "the stepper went on by itself";
  EXPECT_EQ(controls().eyeHeightButton->GetLabel(), "Eye height: 61.2\"");

  // The window still takes clicks: one into the view closes the popover.
  click(frame->renderViewPanel());
  EXPECT_TRUE(pumpUntil([&] { return FindTopLevel<EyeHeightPopover>() == nullptr; }));
}

TEST_F(PanelsOnScreen, SavedLightSettingsAreListedInAWindowOfTheNextRun) {
  auto* panel = clickToOpen<LightImageSettingsPanel>(controls().lightImageButton);
  ASSERT_NE(panel, nullptr);
  enter(panel->exposureField(), 2.5);
  panel->settingsCombo()->SetValue("Bright evening");  // sends the text event, as typing does
  wxWindow* save = nullptr;
  for (wxWindow* child : panel->GetChildren()[0]->GetChildren())
    if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == "Save") save = button;
  ASSERT_NE(save, nullptr);
  click(save);

  // A new run: the defaults read from their file, a new window.
  closeWindow();
  defaults = std::make_unique<platform::UserDefaults>(defaults->file());
  AppDelegate::registerDefaults(*defaults);
  openWindow();
  panel = clickToOpen<LightImageSettingsPanel>(controls().lightImageButton);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->settingsCombo()->GetCount(), 1u);
  EXPECT_EQ(panel->settingsCombo()->GetString(0), "Bright evening");
  panel->settingsCombo()->SetSelection(0);
  send(panel->settingsCombo(), wxEVT_COMBOBOX, 0);
  EXPECT_EQ(engine().exposure(), 2.5f);
}

}  // namespace
}  // namespace apptest
