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

// The panel's content is 287 x 600 with three columns: labels, 45-wide value fields, and
// sliders or lists. Rows take the height the theme needs; a theme with taller controls
// makes the panel taller rather than clip them.
constexpr int kContentWidth = 287;
constexpr int kContentHeight = 600;
constexpr int kMargin = 10;
constexpr int kMiddleColumn = 100;
constexpr int kRightColumn = 150;
constexpr int kRightEdge = kContentWidth - kMargin;
constexpr int kFieldWidth = 45;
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

void makeBold(wxWindow* window) {
  wxFont font = window->GetFont();
  font.SetPointSize(11);
  font.SetWeight(wxFONTWEIGHT_BOLD);
  window->SetFont(font);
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

}  // namespace

// Places controls row by row, top to bottom.
class MaterialPropertiesPanel::Layout {
 public:
  struct Cell {
    wxWindow* window;
    int x;
    int width = -1;  // -1: the control's own width
  };

  explicit Layout(wxWindow* parent) : parent_(parent) {}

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
    line->SetSize(kMargin, y_ + 3, kRightEdge - kMargin, 2);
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
  Layout layout(content);
  // A label never runs into the column next to it; a long text is cut at its column.
  auto label = [&](Label which, int nextColumn, bool bold = false) {
    auto* text = new wxStaticText(content, wxID_ANY, fromUtf8(labels[which]), wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    if (bold) makeBold(text);
    // Measured with the label's own (possibly bold) font: the cached best size may predate it.
    const int width = text->GetTextExtent(text->GetLabel()).GetWidth() + 2;
    text->SetInitialSize({std::min(width, nextColumn - kMargin - 4), -1});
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
  auto valueRow = [&](ValueRow row, Label title) {
    auto& controls = rows_[static_cast<size_t>(row)];
    controls.field = field(control_name::kValueFields[static_cast<size_t>(row)]);
    controls.slider = slider(control_name::kValueSliders[static_cast<size_t>(row)]);
    layout.row({{label(title, kMiddleColumn), kMargin}, {controls.field, kMiddleColumn, kFieldWidth}, {controls.slider, kRightColumn, kRightEdge - kRightColumn}});
  };

  selectionText_ = new wxTextCtrl(content, wxID_ANY, {}, wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxBORDER_NONE, wxDefaultValidator,
                                  control_name::kSelection);
  makeBold(selectionText_);
  eyeDropper_ = new wxToggleButton(content, wxID_ANY, kEyeDropperTitle, wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, control_name::kEyeDropper);
  eyeDropper_->SetToolTip(kEyeDropperTitle);
  // The picture that ships with the extension; the host may replace it.
  setEyeDropperImage(OSTREL_PANEL_IMAGE_DIR "/eye_dropper.png");
  // 30 x 30 where the theme allows; title, picture and GTK's padding may need more.
  const int eyeDropperWidth = std::max(kEyeDropperSize, eyeDropper_->GetBestSize().GetWidth());
  const int eyeDropperX = kRightEdge - eyeDropperWidth;
  layout.row({{selectionText_, kMargin, eyeDropperX - kMargin - 4}, {eyeDropper_, eyeDropperX, eyeDropperWidth}}, 40);

  typeList_ = new wxChoice(content, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries(kMaterialTypeEntries), 0,
                           wxDefaultValidator, control_name::kTypeList);
  layout.row({{label(Label::TypeTitle, kMiddleColumn), kMargin}, {typeList_, kMiddleColumn, kRightEdge - kMiddleColumn}});
  layout.separator();

  total_ = new wxStaticText(content, wxID_ANY, "100%", wxDefaultPosition, wxDefaultSize, 0, control_name::kTotal);
  makeBold(total_);
  total_->SetForegroundColour(*wxRED);
  layout.row({{label(Label::BasicPropertiesTitle, kRightColumn, true), kMargin}, {total_, kRightColumn}});
  valueRow(ValueRow::Diffuse, Label::Diffuse);
  valueRow(ValueRow::Transparency, Label::Transparency);
  valueRow(ValueRow::Reflection, Label::Reflection);
  layout.row({{check(CheckBox::Reflection, Label::ReflectionCheck), kMargin}});
  wxArrayString refractionNames;
  for (const RefractionEntry& entry : kRefractionEntries) refractionNames.Add(wxString::FromUTF8(entry.name.data(), entry.name.size()));
  refractionField_ = field(control_name::kRefractionField);
  refractionList_ = new wxChoice(content, wxID_ANY, wxDefaultPosition, wxDefaultSize, refractionNames, 0,
                                 wxDefaultValidator, control_name::kRefractionList);
  layout.row({{label(Label::Refraction, kMiddleColumn), kMargin}, {refractionField_, kMiddleColumn, kFieldWidth}, {refractionList_, kRightColumn, kRightEdge - kRightColumn}});
  layout.row({{check(CheckBox::RefractionBlur, Label::RefractionBlurCheck), kMargin}});
  valueRow(ValueRow::BD, Label::BD);
  layout.separator();

  layout.row({{label(Label::LightEmissionTitle, kContentWidth, true), kMargin}});
  valueRow(ValueRow::LightPower, Label::LightPower);
  layout.row({{check(CheckBox::HI, Label::HICheck), kMargin}});
  layout.row({{check(CheckBox::Hidden, Label::HiddenCheck), kMargin}});
  layout.separator();

  layout.row({{label(Label::AdvancedTitle, kContentWidth, true), kMargin}});
  antiAliasingList_ = new wxChoice(content, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries(kAntiAliasingEntries), 0,
                                   wxDefaultValidator, control_name::kAntiAliasingList);
  layout.row({{label(Label::AntiAliasing, kRightColumn), kMargin}, {antiAliasingList_, kRightColumn, kRightEdge - kRightColumn}});
  layout.separator();
  layout.row({{check(CheckBox::CS, Label::CSCheck), kMargin}});

  // Apply and Close share the right-hand half of the bottom row.
  auto* apply = new wxButton(content, wxID_APPLY, fromUtf8(labels[Label::Apply]));
  auto* close = new wxButton(content, wxID_CLOSE, fromUtf8(labels[Label::Close]));
  const int buttonHeight = std::max(apply->GetBestSize().GetHeight(), close->GetBestSize().GetHeight());
  layout.moveTo(layout.bottomRowTop(buttonHeight));
  const int buttonWidth = (kRightEdge - kMiddleColumn - 8) / 2;
  layout.row({{apply, kMiddleColumn, buttonWidth}, {close, kRightEdge - buttonWidth, buttonWidth}});

  SetClientSize(kContentWidth, std::max(kContentHeight, layout.height()));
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
    total_->SetSize(total_->GetBestSize());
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
  showSelection(antiAliasingList_, state.antiAliasingLevel);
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
