#include "platform/WxDialogs.h"

#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text); }
wxString fromPath(const std::filesystem::path& path) { return wxString::FromUTF8(path.string()); }
std::filesystem::path toPath(const wxString& text) { return std::filesystem::path(text.utf8_string()); }

// The request's accessory controls, added to the file dialog and read back when the user
// confirms. GTK's file chooser reports no typing in its extra text fields, so the fields are
// read only then; a type choice acts on the dialog as soon as it changes.
class AccessoryHook final : public wxFileDialogCustomizeHook {
 public:
  AccessoryHook(std::vector<PanelControl> controls, std::optional<TypeChoice> typeChoice)
      : controls_(std::move(controls)), typeChoice_(std::move(typeChoice)) {}

  // The dialog whose filter and name a type choice changes; set before it is shown.
  void attach(wxFileDialog& dialog) { dialog_ = &dialog; }

  void AddCustomControls(wxFileDialogCustomize& customizer) override {
    for (const PanelControl& control : controls_) {
      if (control.items.empty()) {
        wxFileDialogTextCtrl* field = customizer.AddTextCtrl(fromUtf8(control.label));
        field->SetValue(fromUtf8(control.text));
        shown_.push_back({field, nullptr});
        continue;
      }
      customizer.AddStaticText(fromUtf8(control.label));
      std::vector<wxString> items;
      for (const std::string& item : control.items) items.push_back(fromUtf8(item));
      wxFileDialogChoice* choice = customizer.AddChoice(items.size(), items.data());
      choice->SetSelection(static_cast<int>(std::min(control.selected, items.size() - 1)));
      if (typeChoice_ && typeChoice_->control == shown_.size())
        choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { typeChosen(event.GetSelection()); });
      const size_t index = shown_.size();
      choice->Bind(wxEVT_CHOICE, [this, index](wxCommandEvent& event) {
        controls_[index].selected = static_cast<size_t>(std::max(0, event.GetSelection()));
        enableDependents();
        event.Skip();
      });
      shown_.push_back({nullptr, choice});
    }
    enableDependents();
  }

  void TransferDataFromCustomControls() override {
    for (size_t i = 0; i < shown_.size(); ++i) {
      if (shown_[i].field) controls_[i].text = shown_[i].field->GetValue().utf8_string();
      if (shown_[i].choice) controls_[i].selected = static_cast<size_t>(std::max(0, shown_[i].choice->GetSelection()));
    }
  }

  const std::vector<PanelControl>& controls() const { return controls_; }

  // The type the type choice has selected; null without one.
  const FileType* chosenType() const {
    if (!typeChoice_ || typeChoice_->control >= controls_.size()) return nullptr;
    const size_t selected = controls_[typeChoice_->control].selected;
    return selected < typeChoice_->types.size() ? &typeChoice_->types[selected] : nullptr;
  }

 private:
  void typeChosen(int selection) {
    if (!dialog_ || selection < 0 || static_cast<size_t>(selection) >= typeChoice_->types.size()) return;
    const FileType& type = typeChoice_->types[static_cast<size_t>(selection)];
    const wxString name = dialog_->GetFilename();
    dialog_->SetWildcard(fromUtf8(wildcardFor({type})));
    dialog_->SetFilterIndex(0);
    const std::string renamed = nameForChosenType(name.utf8_string(), *typeChoice_, type);
    if (renamed != name.utf8_string()) dialog_->SetFilename(fromUtf8(renamed));
  }

  // Each control that depends on a choice takes input only while it shows its item.
  void enableDependents() {
    for (size_t i = 0; i < shown_.size(); ++i) {
      const auto& condition = controls_[i].enabledWhile;
      if (!condition || condition->control >= controls_.size()) continue;
      const bool enabled = controls_[condition->control].selected == condition->item;
      if (shown_[i].field) shown_[i].field->Enable(enabled);
      if (shown_[i].choice) shown_[i].choice->Enable(enabled);
    }
  }

  struct Shown {
    wxFileDialogTextCtrl* field;
    wxFileDialogChoice* choice;
  };
  std::vector<PanelControl> controls_;
  std::optional<TypeChoice> typeChoice_;
  wxFileDialog* dialog_ = nullptr;
  std::vector<Shown> shown_;  // owned by the dialog, valid while it is up
};

}  // namespace

std::string wildcardFor(const std::vector<FileType>& types) {
  std::string wildcard;
  for (const FileType& type : types) {
    std::string patterns;
    for (const std::string& extension : type.extensions)
      patterns += (patterns.empty() ? "*." : ";*.") + extension;
    if (!wildcard.empty()) wildcard += "|";
    wildcard += type.title + " (" + patterns + ")|" + patterns;
  }
  return wildcard;
}

AlertResponse WxDialogs::runAlert(const AlertRequest& request) {
  long style = request.buttons == AlertButtons::OKCancel ? wxOK | wxCANCEL : wxOK;
  wxMessageDialog dialog(parentWindow(), fromUtf8(request.informativeText), fromUtf8(request.message),
                         style | wxCENTRE);
  // The message is the dialog's headline and the informative text its body, as alerts show them.
  dialog.SetMessage(fromUtf8(request.message));
  dialog.SetExtendedMessage(fromUtf8(request.informativeText));
  return dialog.ShowModal() == wxID_OK ? AlertResponse::OK : AlertResponse::Cancel;
}

std::optional<SavePanelResult> WxDialogs::runSavePanel(const SavePanelRequest& request) {
  // Outlives the dialog, which uses it until it goes.
  AccessoryHook accessory(request.accessory, request.typeChoice);
  // No overwrite prompt here: GTK would ask about the name as typed, before the type's
  // extension is appended, and miss the file that is really replaced.
  wxFileDialog dialog(parentWindow(), fromUtf8(request.title), fromPath(request.directory),
                      fromUtf8(request.proposedName), fromUtf8(wildcardFor(request.allowedTypes)), wxFD_SAVE);
  accessory.attach(dialog);
  if (!request.accessory.empty()) dialog.SetCustomizeHook(accessory);
  if (request.selectedType < request.allowedTypes.size())
    dialog.SetFilterIndex(static_cast<int>(request.selectedType));
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  SavePanelResult result;
  result.chosenType = static_cast<size_t>(std::max(0, dialog.GetFilterIndex()));
  result.path = toPath(dialog.GetPath());
  result.accessory = accessory.controls();
  const FileType* chosen = accessory.chosenType();
  if (!chosen && result.chosenType < request.allowedTypes.size()) chosen = &request.allowedTypes[result.chosenType];
  if (!chosen) return result;
  // The name may still carry the extension of another type on offer, typed before the type
  // was chosen: the chosen type's replaces it rather than follow it.
  const TypeChoice offered = request.typeChoice ? *request.typeChoice : TypeChoice{0, request.allowedTypes};
  const std::string named = nameForChosenType(result.path.filename().string(), offered, *chosen);
  result.path = withExtensionOf(result.path.parent_path() / named, *chosen);
  return result;
}

std::optional<std::filesystem::path> WxDialogs::runOpenPanel(const OpenPanelRequest& request) {
  std::string wildcard = request.allowedTypes.empty() ? "*" : wildcardFor(request.allowedTypes);
  wxFileDialog dialog(parentWindow(), fromUtf8(request.title), fromPath(request.directory), wxEmptyString,
                      fromUtf8(wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return toPath(dialog.GetPath());
}

}  // namespace platform
