#include "material_panel/MaterialPropertiesPanel.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel::panel {
namespace {

// The panel's content is at least 287 x 600, in three columns: labels, value fields, and
// sliders or lists. Columns and the panel grow to fit the host's labels, whatever their
// language, so no text is ever cut; rows take the height the theme needs.
constexpr int kContentWidth = 287;
constexpr int kContentHeight = 600;
constexpr int kMargin = 10;
constexpr int kGap = 6;
constexpr int kMiddleColumn = 100;
constexpr int kRightColumn = 150;
constexpr int kFieldWidth = 45;
// The widest text the panel itself puts into a value field (the refraction list's value
// for glass); the fields are made wide enough to show it whole.
constexpr const char* kWidestFieldText = "1.51714";
constexpr int kEyeDropperSize = 30;
constexpr const char* kEyeDropperTitle = "Eye";
constexpr int kRowGap = 2;
// Where the panel's bottom-left corner goes, measured from the bottom-left of the screen.
constexpr int kScreenLeft = 300;
constexpr int kScreenBottom = 400;

// Sliders move in tenths, so a drag can carry a fraction as the values it reports do.
constexpr int kSliderSteps = 10;

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string toUtf8(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

// The width a label needs for its text in its own font. GTK reports a new font's size
// only once the label has been drawn, so a bold label is measured directly.
int textWidth(const wxStaticText* text) { return text->GetTextExtent(text->GetLabel()).GetWidth() + 2; }

wxFont boldFont(const wxWindow* window) {
  wxFont font = window->GetFont();
  font.SetPointSize(11);
  font.SetWeight(wxFONTWEIGHT_BOLD);
  return font;
}

void makeBold(wxStaticText* text) {
  text->SetFont(boldFont(text));
  text->SetInitialSize({textWidth(text), -1});
}

template <size_t N>
wxArrayString entries(const std::array<std::string_view, N>& names) {
  wxArrayString list;
  for (std::string_view name : names) list.Add(wxString::FromUTF8(name.data(), name.size()));
  return list;
}

// Selecting by the model's index, or nothing when the model has none.
void showSelection(wxChoice* list, int index) {
  const int shown = index >= 0 && index < static_cast<int>(list->GetCount()) ? index : wxNOT_FOUND;
  if (list->GetSelection() != shown) list->SetSelection(shown);
}

void showEnabled(wxWindow* window, bool enabled) {
  if (window->IsEnabled() != enabled) window->Enable(enabled);
}

void showText(wxTextCtrl* field, const std::string& text) {
  // Only when different: rewriting the field the user types in would move the caret.
  const wxString shown = fromUtf8(text);
  if (field->GetValue() != shown) field->ChangeValue(shown);
}

// The width a control needs: its own best size, or the measured one a bold label was given.
int bestWidth(const wxWindow* window) { return window->GetEffectiveMinSize().GetWidth(); }

int widest(std::initializer_list<const wxWindow*> windows) {
  int width = 0;
  for (const wxWindow* window : windows) width = std::max(width, bestWidth(window));
  return width;
}

}  // namespace

// Places controls row by row, top to bottom.
class MaterialPropertiesPanel::Layout {
 public:
  struct Cell {
    wxWindow* window;
    int x;
    int width = -1;  // -1: the control's own width
  };

  Layout(wxWindow* parent, int rightEdge) : parent_(parent), rightEdge_(rightEdge) {}

  void row(std::initializer_list<Cell> cells, int minHeight = 0) {
    int height = minHeight;
    for (const Cell& cell : cells) height = std::max(height, cell.window->GetEffectiveMinSize().GetHeight());
    for (const Cell& cell : cells) {
      const wxSize best = cell.window->GetEffectiveMinSize();
      const int width = cell.width >= 0 ? cell.width : best.GetWidth();
      const int cellHeight = std::min(height, std::max(best.GetHeight(), minHeight));
      cell.window->SetSize(cell.x, y_ + (height - cellHeight) / 2, width, cellHeight);
    }
    y_ += height + kRowGap;
  }

  void separator() {
    auto* line = new wxStaticLine(parent_, wxID_ANY);
    line->SetSize(kMargin, y_ + 3, rightEdge_ - kMargin, 2);
    y_ += 8;
  }

  // Keeps the last row at the bottom of a panel at least 600 high.
  int bottomRowTop(int rowHeight) const {
    return std::max(y_, kContentHeight - kMargin - rowHeight);
  }
  void moveTo(int y) { y_ = y; }
  int height() const { return y_ - kRowGap + kMargin; }

 private:
  wxWindow* parent_;
  int rightEdge_;
  int y_ = kMargin;
};

MaterialPropertiesPanel::MaterialPropertiesPanel(const PanelLabels& labels, MaterialPropertiesModel& model)
    : wxFrame(nullptr, wxID_ANY, fromUtf8(labels[Label::WindowTitle]), wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR),
      model_(model) {
  build(labels);
  bindEvents();
  showState();
}

void MaterialPropertiesPanel::build(const PanelLabels& labels) {
  auto* content = new wxPanel(this);
  auto label = [&](Label which, bool bold = false) {
    auto* text = new wxStaticText(content, wxID_ANY, fromUtf8(labels[which]));
    if (bold) makeBold(text);
    return text;
  };
  auto field = [&](const char* name) {
    return new wxTextCtrl(content, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize, wxTE_CENTRE, wxDefaultValidator, name);
  };
  auto slider = [&](const char* name) {
    return new wxSlider(content, wxID_ANY, 0, 0, 100 * kSliderSteps, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL,
                        wxDefaultValidator, name);
  };
  auto check = [&](CheckBox box, Label title) {
    auto* control = new wxCheckBox(content, wxID_ANY, fromUtf8(labels[title]), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, control_name::kChecks[static_cast<size_t>(box)]);
    checks_[static_cast<size_t>(box)] = control;
    return control;
  };
  auto valueRow = [&](ValueRow row) {
    auto& controls = rows_[static_cast<size_t>(row)];
    controls.field = field(control_name::kValueFields[static_cast<size_t>(row)]);
    controls.slider = slider(control_name::kValueSliders[static_cast<size_t>(row)]);
  };

  // Every control first, so the columns can be measured from what they must show.
  selectionText_ = new wxTextCtrl(content, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxBORDER_NONE, wxDefaultValidator,
                                  control_name::kSelection);
  selectionText_->SetFont(boldFont(selectionText_));
  eyeDropper_ = new wxToggleButton(content, wxID_ANY, kEyeDropperTitle, wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, control_name::kEyeDropper);
  eyeDropper_->SetToolTip(kEyeDropperTitle);
  // The picture that ships with the extension; the host may replace it.
  setEyeDropperImage(OSTREL_PANEL_IMAGE_DIR "/eye_dropper.png");
  auto* typeLabel = label(Label::TypeTitle);
  typeList_ = new wxChoice(content, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries(kMaterialTypeEntries), 0,
                           wxDefaultValidator, control_name::kTypeList);
  auto* basicHeading = label(Label::BasicPropertiesTitle, true);
  // Wide enough for any total the three shares can show without a typed share: "300%".
  total_ = new wxStaticText(content, wxID_ANY, "300%", wxDefaultPosition, wxDefaultSize, 0, control_name::kTotal);
  makeBold(total_);
  total_->SetForegroundColour(*wxRED);
  auto* diffuseLabel = label(Label::Diffuse);
  auto* transparencyLabel = label(Label::Transparency);
  auto* reflectionLabel = label(Label::Reflection);
  valueRow(ValueRow::Diffuse);
  valueRow(ValueRow::Transparency);
  valueRow(ValueRow::Reflection);
  auto* reflectionCheck = check(CheckBox::Reflection, Label::ReflectionCheck);
  auto* refractionLabel = label(Label::Refraction);
  refractionField_ = field(control_name::kRefractionField);
  wxArrayString refractionNames;
  for (const RefractionEntry& entry : kRefractionEntries) refractionNames.Add(wxString::FromUTF8(entry.name.data(), entry.name.size()));
  refractionList_ = new wxChoice(content, wxID_ANY, wxDefaultPosition, wxDefaultSize, refractionNames, 0,
                                 wxDefaultValidator, control_name::kRefractionList);
  auto* blurCheck = check(CheckBox::RefractionBlur, Label::RefractionBlurCheck);
  auto* bdLabel = label(Label::BD);
  valueRow(ValueRow::BD);
  auto* lightHeading = label(Label::LightEmissionTitle, true);
  auto* powerLabel = label(Label::LightPower);
  valueRow(ValueRow::LightPower);
  auto* hiCheck = check(CheckBox::HI, Label::HICheck);
  auto* hiddenCheck = check(CheckBox::Hidden, Label::HiddenCheck);
  auto* advancedHeading = label(Label::AdvancedTitle, true);
  auto* antiAliasingLabel = label(Label::AntiAliasing);
  antiAliasingList_ = new wxChoice(content, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries(kAntiAliasingEntries), 0,
                                   wxDefaultValidator, control_name::kAntiAliasingList);
  auto* csCheck = check(CheckBox::CS, Label::CSCheck);
  auto* apply = new wxButton(content, wxID_APPLY, fromUtf8(labels[Label::Apply]));
  auto* close = new wxButton(content, wxID_CLOSE, fromUtf8(labels[Label::Close]));

  // Columns: the middle one starts after the longest row label, the right one after the
  // value fields and the anti-aliasing label, which has no field beside it.
  // Measured before the panel is shown: once GTK centres the text, it counts the centring
  // as margin. Two points to spare for the caret.
  const int fieldWidth = std::max(kFieldWidth, refractionField_->GetSizeFromText(kWidestFieldText).GetWidth() + 2);
  const int middle = std::max(kMiddleColumn, kMargin + kGap + widest({typeLabel, diffuseLabel, transparencyLabel, reflectionLabel,
                                                                      refractionLabel, bdLabel, powerLabel}));
  const int right = std::max({kRightColumn, middle + fieldWidth + kGap, kMargin + bestWidth(antiAliasingLabel) + kGap});
  const int totalX = std::max(right, kMargin + bestWidth(basicHeading) + kGap);
  const int eyeDropperWidth = std::max(kEyeDropperSize, bestWidth(eyeDropper_));
  const int buttonWidth = std::max(bestWidth(apply), bestWidth(close));
  // The right edge: far enough for every row's widest content, never short of 287.
  const int rightEdge = std::max({kContentWidth - kMargin,
                                  right + widest({refractionList_, antiAliasingList_, rows_[0].slider}),
                                  middle + bestWidth(typeList_),
                                  totalX + bestWidth(total_),
                                  kMargin + widest({reflectionCheck, blurCheck, hiCheck, hiddenCheck, csCheck, lightHeading,
                                                    advancedHeading}),
                                  middle + 2 * buttonWidth + kGap,
                                  kMargin + eyeDropperWidth + kGap + kEyeDropperSize});
  const int contentWidth = rightEdge + kMargin;
  const int rightWidth = rightEdge - right;

  Layout layout(content, rightEdge);
  auto fieldRow = [&](wxStaticText* title, ValueRow row) {
    const auto& controls = rows_[static_cast<size_t>(row)];
    layout.row({{title, kMargin}, {controls.field, middle, fieldWidth}, {controls.slider, right, rightWidth}});
  };
  const int eyeDropperX = rightEdge - eyeDropperWidth;
  layout.row({{selectionText_, kMargin, eyeDropperX - kMargin - kGap}, {eyeDropper_, eyeDropperX, eyeDropperWidth}}, 40);
  layout.row({{typeLabel, kMargin}, {typeList_, middle, rightEdge - middle}});
  layout.separator();
  layout.row({{basicHeading, kMargin}, {total_, totalX}});
  fieldRow(diffuseLabel, ValueRow::Diffuse);
  fieldRow(transparencyLabel, ValueRow::Transparency);
  fieldRow(reflectionLabel, ValueRow::Reflection);
  layout.row({{reflectionCheck, kMargin}});
  layout.row({{refractionLabel, kMargin}, {refractionField_, middle, fieldWidth}, {refractionList_, right, rightWidth}});
  layout.row({{blurCheck, kMargin}});
  fieldRow(bdLabel, ValueRow::BD);
  layout.separator();
  layout.row({{lightHeading, kMargin}});
  fieldRow(powerLabel, ValueRow::LightPower);
  layout.row({{hiCheck, kMargin}});
  layout.row({{hiddenCheck, kMargin}});
  layout.separator();
  layout.row({{advancedHeading, kMargin}});
  layout.row({{antiAliasingLabel, kMargin}, {antiAliasingList_, right, rightWidth}});
  layout.separator();
  layout.row({{csCheck, kMargin}});

  // Apply and Close share the room right of the label column, each at least as wide as
  // the longer of their titles.
  const int buttonHeight = std::max(apply->GetBestSize().GetHeight(), close->GetBestSize().GetHeight());
  layout.moveTo(layout.bottomRowTop(buttonHeight));
  const int sharedWidth = std::max(buttonWidth, (rightEdge - middle - 8) / 2);
  layout.row({{apply, rightEdge - 2 * sharedWidth - 8, sharedWidth}, {close, rightEdge - sharedWidth, sharedWidth}});

  SetClientSize(contentWidth, std::max(kContentHeight, layout.height()));
  const wxRect screen = wxDisplay(0u).GetGeometry();
  SetPosition({kScreenLeft, std::max(0, screen.GetHeight() - kScreenBottom - GetSize().GetHeight())});
}

void MaterialPropertiesPanel::bindEvents() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const auto row = static_cast<ValueRow>(i);
    rows_[i].field->Bind(wxEVT_TEXT, [this, row](wxCommandEvent& event) {
      model_.onValueText(row, toUtf8(event.GetString()));
      showState();
    });
    rows_[i].slider->Bind(wxEVT_SLIDER, [this, row](wxCommandEvent& event) {
      model_.onSlider(row, static_cast<float>(event.GetInt()) / kSliderSteps);
      showState();
    });
  }
  refractionField_->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    model_.onRefrValue(toUtf8(event.GetString()));
    showState();
  });
  refractionList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
    model_.onRefractionChosen(event.GetSelection());
    showState();
  });
  typeList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
    model_.onTypeChosen(event.GetSelection() == 1 ? MaterialType::Metallic : MaterialType::Default);
    showState();
  });
  antiAliasingList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
    model_.onAntiAliasingChosen(event.GetSelection());
    showState();
  });
  for (size_t i = 0; i < checks_.size(); ++i) {
    const auto box = static_cast<CheckBox>(i);
    checks_[i]->Bind(wxEVT_CHECKBOX, [this, box](wxCommandEvent& event) {
      model_.onCheckClicked(box, event.IsChecked());
      showState();
    });
  }
  eyeDropper_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& event) {
    model_.onEyeDropperClicked(event.IsChecked());
    showState();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { model_.onApplyClicked(); showState(); }, wxID_APPLY);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // The panel lives as long as the process: closing only hides it, keeping every value.
    if (event.CanVeto()) event.Veto();
    Hide();
    model_.panelWillClose();
    showState();
  });
}

void MaterialPropertiesPanel::showState() {
  const PanelState& state = model_.state();
  showText(selectionText_, state.selectionText);
  if (eyeDropper_->GetValue() != state.eyeDropperOn) eyeDropper_->SetValue(state.eyeDropperOn);
  showSelection(typeList_, static_cast<int>(state.type));
  const wxString total = fromUtf8(state.totalText);
  if (total_->GetLabel() != total) {
    total_->SetLabel(total);
    total_->SetSize(textWidth(total_), total_->GetSize().GetHeight());
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    const ValueControl& value = state.values[i];
    showText(rows_[i].field, value.text);
    const int position = static_cast<int>(std::lround(value.slider * kSliderSteps));
    if (rows_[i].slider->GetValue() != position) rows_[i].slider->SetValue(position);
    showEnabled(rows_[i].field, value.enabled);
    showEnabled(rows_[i].slider, value.enabled);
  }
  showText(refractionField_, state.refractionText);
  showSelection(refractionList_, state.refractionEntry.value_or(-1));
  showEnabled(refractionField_, state.refractionEnabled);
  showEnabled(refractionList_, state.refractionEnabled);
  showSelection(antiAliasingList_, state.antiAliasingEntry);
  showEnabled(antiAliasingList_, state.antiAliasingEnabled);
  for (size_t i = 0; i < checks_.size(); ++i) {
    if (checks_[i]->GetValue() != state.checks[i].on) checks_[i]->SetValue(state.checks[i].on);
    showEnabled(checks_[i], state.checks[i].enabled);
  }
}

void MaterialPropertiesPanel::present() {
  Show();
  Raise();
  SetFocus();
}

void MaterialPropertiesPanel::setEyeDropperImage(const std::string& path) {
  wxImage image;
  {
    // An unreadable file is an expected outcome here, not something to pop up a dialog about.
    wxLogNull quiet;
    const wxString file = fromUtf8(path);
    if (wxFileName::FileExists(file)) image.LoadFile(file);
  }
  const int side = kEyeDropperSize - 12;
  if (!image.IsOk()) {
    // GTK cannot take a button's picture away once it has one: an invisible one stands in.
    if (eyeDropper_->GetBitmap().IsOk()) {
      wxImage blank(side, side);
      blank.InitAlpha();
      std::fill_n(blank.GetAlpha(), side * side, static_cast<unsigned char>(wxIMAGE_ALPHA_TRANSPARENT));
      eyeDropper_->SetBitmap(wxBitmap(blank));
    }
    return;
  }
  eyeDropper_->SetBitmap(wxBitmap(image.Rescale(side, side, wxIMAGE_QUALITY_HIGH)));
}

}  // namespace ostrel::panel
