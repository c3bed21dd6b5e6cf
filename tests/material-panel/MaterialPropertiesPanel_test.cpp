// The wx panel under Xvfb: user actions on the real controls reach the model, and what the
// model decides shows up in the other controls.
#include "material_panel/MaterialPropertiesPanel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <string>
#include <vector>

#include "material_panel/GuiToolkit.h"
#include "material_panel/MaterialProperties.h"
#include "RecordingHost.h"

using namespace ostrel::panel;

namespace {

using test_support::RecordingHost;

PanelLabels testLabels() {
  PanelLabels labels;
  for (size_t i = 0; i < kLabelKeys.size(); ++i) labels.texts[i] = std::string(kLabelKeys[i]);
  labels.texts[static_cast<size_t>(Label::WindowTitle)] = "Panel view test";
  return labels;
}

// One panel per process, as in a host.
class PanelView : public ::testing::Test {
 protected:
  static RecordingHost& host() {
    static RecordingHost recording;
    return recording;
  }

  static void SetUpTestSuite() {
    ASSERT_EQ(gui::start(), nullptr);
    MaterialProperties::build(testLabels(), host());
  }

  void SetUp() override {
    host().notifications.clear();
    host().appClosing = false;
    panel().loadSurfaceValues({100, 0, 0, false, 0, false, 0, 0, "Default"});
    panel().loadLightValues({0, false, false, false});
    panel().show();
    gui::servePendingEvents();
  }

  static MaterialProperties& panel() { return *MaterialProperties::sharedController(); }

  static wxWindow* frame() { return wxWindow::FindWindowByLabel("Panel view test"); }

  template <class Control>
  static Control* find(const char* name) {
    auto* control = dynamic_cast<Control*>(wxWindow::FindWindowByName(name, frame()));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  static wxTextCtrl* field(ValueRow row) { return find<wxTextCtrl>(control_name::kValueFields[static_cast<size_t>(row)]); }
  static wxSlider* slider(ValueRow row) { return find<wxSlider>(control_name::kValueSliders[static_cast<size_t>(row)]); }
  static wxCheckBox* check(CheckBox box) { return find<wxCheckBox>(control_name::kChecks[static_cast<size_t>(box)]); }

  // What GTK sends when the user picks an entry, ticks a box or drags a slider.
  template <class Control>
  static void userCommand(Control* control, wxEventType type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->HandleWindowEvent(event);
  }

  static void click(wxWindowID id) {
    auto* button = dynamic_cast<wxButton*>(frame()->FindWindow(id));
    ASSERT_NE(button, nullptr);
    userCommand(button, wxEVT_BUTTON, 0);
  }
};

TEST_F(PanelView, TheFloatingPanelIsAtLeast287By600) {
  ASSERT_NE(frame(), nullptr);
  const wxSize size = frame()->GetClientSize();
  EXPECT_GE(size.GetWidth(), 287);
  EXPECT_GE(size.GetHeight(), 600);
  EXPECT_TRUE(frame()->HasFlag(wxSTAY_ON_TOP));
  EXPECT_FALSE(frame()->HasFlag(wxRESIZE_BORDER));
  EXPECT_TRUE(frame()->IsShown());
}

TEST_F(PanelView, TypingAShareBalancesTheOtherFieldsAndTheTotal) {
  panel().loadSurfaceValues({0, 30, 30, false, 0, false, 0, 0, "Default"});
  field(ValueRow::Diffuse)->SetValue("51");  // emits the text event, as typing does
  EXPECT_EQ(field(ValueRow::Diffuse)->GetValue(), "51");
  EXPECT_EQ(field(ValueRow::Transparency)->GetValue(), "24");
  EXPECT_EQ(field(ValueRow::Reflection)->GetValue(), "24");
  EXPECT_EQ(slider(ValueRow::Transparency)->GetValue(), 240);
  EXPECT_EQ(find<wxStaticText>(control_name::kTotal)->GetLabel(), "99%");
}

TEST_F(PanelView, DraggingASliderShowsTheFractionApplyReports) {
  userCommand(slider(ValueRow::BD), wxEVT_SLIDER, 504);
  EXPECT_EQ(field(ValueRow::BD)->GetValue(), "50.4");
  click(wxID_APPLY);
  EXPECT_EQ(host().lastApplied().bd, 50.4);
}

TEST_F(PanelView, ListsAndCheckBoxesDriveTheRules) {
  auto* refraction = find<wxChoice>(control_name::kRefractionList);
  userCommand(refraction, wxEVT_CHOICE, 1);
  EXPECT_EQ(find<wxTextCtrl>(control_name::kRefractionField)->GetValue(), "1.51714");

  find<wxTextCtrl>(control_name::kRefractionField)->SetValue("4.00");
  EXPECT_EQ(refraction->GetSelection(), 7);

  userCommand(find<wxChoice>(control_name::kTypeList), wxEVT_CHOICE, 1);
  EXPECT_FALSE(field(ValueRow::Transparency)->IsEnabled());
  EXPECT_FALSE(slider(ValueRow::Transparency)->IsEnabled());
  EXPECT_FALSE(refraction->IsEnabled());

  panel().loadLightValues({20, false, false, false});
  EXPECT_TRUE(check(CheckBox::Hidden)->IsEnabled());
  check(CheckBox::Hidden)->SetValue(true);
  userCommand(check(CheckBox::Hidden), wxEVT_CHECKBOX, 1);
  EXPECT_EQ(field(ValueRow::Transparency)->GetValue(), "100");
  EXPECT_FALSE(field(ValueRow::Reflection)->IsEnabled());

  userCommand(find<wxChoice>(control_name::kAntiAliasingList), wxEVT_CHOICE, 5);
  click(wxID_APPLY);
  EXPECT_EQ(host().lastApplied().materialType, "Metallic");
  EXPECT_TRUE(host().lastApplied().hiddenOn);
  EXPECT_EQ(host().lastApplied().antiAliasingLevel, 5);
  // Typing 4.00 selected Ceramic, whose list value Apply reports and a share change put into the field.
  EXPECT_EQ(host().lastApplied().indexOfRefraction, "4");
  EXPECT_EQ(find<wxTextCtrl>(control_name::kRefractionField)->GetValue(), "4");
}

TEST_F(PanelView, LoadingFromTheHostShowsInTheControls) {
  panel().loadSurfaceValues({60, 30, 30, true, 1.517f, false, 12, 9, "Default"});
  panel().setSelectionText("Brick \xEF\xBF\xBD");
  EXPECT_EQ(find<wxStaticText>(control_name::kTotal)->GetLabel(), "120%");
  EXPECT_EQ(find<wxTextCtrl>(control_name::kRefractionField)->GetValue(), "1.517");
  EXPECT_EQ(find<wxChoice>(control_name::kRefractionList)->GetSelection(), 1);
  // Level 9 is beyond the list: its nearest entry shows, never a blank list.
  EXPECT_EQ(find<wxChoice>(control_name::kAntiAliasingList)->GetSelection(), 5);
  EXPECT_TRUE(check(CheckBox::Reflection)->GetValue());
  EXPECT_EQ(find<wxTextCtrl>(control_name::kSelection)->GetValue(), wxString::FromUTF8("Brick \xEF\xBF\xBD"));
}

TEST_F(PanelView, CloseHidesThePanelKeepsItsValuesAndTellsTheHost) {
  panel().loadSurfaceValues({70, 20, 10, false, 0, false, 0, 0, "Default"});
  auto* eyeDropper = find<wxToggleButton>(control_name::kEyeDropper);
  eyeDropper->SetValue(true);
  userCommand(eyeDropper, wxEVT_TOGGLEBUTTON, 1);
  click(wxID_CLOSE);
  EXPECT_FALSE(frame()->IsShown());
  EXPECT_FALSE(eyeDropper->GetValue());
  EXPECT_EQ(host().notifications, (std::vector<std::string>{"start_material_picker", "close"}));

  panel().show();
  EXPECT_TRUE(frame()->IsShown());
  EXPECT_EQ(field(ValueRow::Diffuse)->GetValue(), "70");

  host().notifications.clear();
  host().appClosing = true;
  click(wxID_CLOSE);
  EXPECT_FALSE(frame()->IsShown());
  EXPECT_TRUE(host().notifications.empty());
}

TEST_F(PanelView, TheHostSwitchesTheEyeDropperOffByReportingItsPickerDone) {
  auto* eyeDropper = find<wxToggleButton>(control_name::kEyeDropper);
  panel().updateMaterialTool(false);
  EXPECT_TRUE(eyeDropper->GetValue());
  panel().updateMaterialTool(true);
  EXPECT_FALSE(eyeDropper->GetValue());
}

TEST_F(PanelView, AnUnreadableEyeDropperPictureLeavesTheButtonWorking) {
  panel().setEyeDropperImage("/nonexistent/picture.png");
  panel().setEyeDropperImage(__FILE__);
  panel().updateMaterialTool(false);
  EXPECT_TRUE(find<wxToggleButton>(control_name::kEyeDropper)->GetValue());
}

// Translations run longer than the English texts: the panel grows so that every control
// shows its whole text, and no two controls overlap.
PanelLabels labelSet(std::initializer_list<const char*> texts) {
  PanelLabels labels;
  size_t i = 0;
  for (const char* text : texts) labels.texts[i++] = text;
  return labels;
}

PanelLabels germanLabels() {
  return labelSet({"Materialeigenschaften", "Kein Material ausgewählt", "Materialtyp", "Grundeigenschaften", "Diffus",
                   "Transparenz", "Reflexion", "Reflexion aktivieren", "Brechung", "Brechungsunschärfe", "BD-Wert",
                   "Lichtemission", "Lichtleistung", "Hohe Intensität", "Verborgen", "Erweitert", "Kantenglättung",
                   "Kaustiken und Schatten berechnen", "Übernehmen", "Schließen"});
}

PanelLabels longLabels() {
  PanelLabels labels = testLabels();
  for (std::string& text : labels.texts) text = "A rather long translated text for " + text;
  labels.texts[static_cast<size_t>(Label::WindowTitle)] = "Long labels";
  return labels;
}

// The width a control needs to show its text whole; `fieldText` is what a value field
// must show.
int neededWidth(wxWindow* control, int fieldText) {
  if (auto* label = dynamic_cast<wxStaticText*>(control)) return label->GetTextExtent(label->GetLabel()).GetWidth();
  if (auto* field = dynamic_cast<wxTextCtrl*>(control)) return field->IsMultiLine() ? 0 : fieldText;  // the selection wraps
  if (dynamic_cast<wxCheckBox*>(control) || dynamic_cast<wxButton*>(control) || dynamic_cast<wxChoice*>(control) ||
      dynamic_cast<wxToggleButton*>(control)) {
    return control->GetBestSize().GetWidth();
  }
  return 0;
}

// Every value the panel itself puts into a field, the refraction list's longest included,
// measured on a plain field that GTK has not shown yet (a shown field with centred text
// counts the centring as margin).
int fieldTextWidth(wxWindow* parent) {
  auto* plain = new wxTextCtrl(parent, wxID_ANY);
  const int width = plain->GetSizeFromText("1.51714").GetWidth();
  plain->Destroy();
  return width;
}

// Bold headings are measured apart from the other labels; one that is longer than any
// other text sets the panel's width on its own.
PanelLabels longHeadingLabels() {
  PanelLabels labels = labelSet({"Long heading", "No material", "Type", "Basic", "Diffuse", "Transparency",
                                 "Reflection", "Reflection", "Refraction", "Blur", "BD", "Light", "Power", "HI",
                                 "Hidden", "Advanced settings for the renderer that take more room than any other",
                                 "Anti-aliasing", "CS", "Apply", "Close"});
  return labels;
}

class PanelLabelsFit : public PanelView, public ::testing::WithParamInterface<PanelLabels (*)()> {};

TEST_P(PanelLabelsFit, NoControlIsNarrowerThanItsTextAndNoneOverlap) {
  static RecordingHost quiet;
  // Each model outlives its panel, which wx deletes some time after Destroy, like the shared
  // one; kept for the process rather than dropped when the next case begins.
  static auto& models = *new std::vector<std::unique_ptr<MaterialPropertiesModel>>();
  const PanelLabels labels = GetParam()();
  models.push_back(std::make_unique<MaterialPropertiesModel>(quiet, labels[Label::NoSelection]));
  auto* panel = new MaterialPropertiesPanel(labels, *models.back());
  panel->Show();
  gui::servePendingEvents();
  wxWindow* content = panel->GetChildren().front();
  const int fieldText = fieldTextWidth(content);
  const wxWindowList& children = content->GetChildren();
  std::vector<wxRect> placed;
  const wxSize client = panel->GetClientSize();
  for (wxWindow* control : children) {
    const wxRect rect = control->GetRect();
    const wxString name = wxString(control->GetClassInfo()->GetClassName()) + " " + control->GetLabel();
    EXPECT_GE(rect.GetWidth(), neededWidth(control, fieldText)) << name;
    EXPECT_LE(rect.GetRight(), client.GetWidth()) << name;
    if (dynamic_cast<wxStaticLine*>(control) == nullptr) {
      for (const wxRect& other : placed) EXPECT_FALSE(rect.Intersects(other)) << name;
      placed.push_back(rect);
    }
  }
  EXPECT_EQ(placed.size(), 35u);  // every control but the separators
  panel->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Translations, PanelLabelsFit, ::testing::Values(&germanLabels, &longLabels, &longHeadingLabels));

}  // namespace
