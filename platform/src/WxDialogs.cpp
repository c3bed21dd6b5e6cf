#include "platform/WxDialogs.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace platform {

namespace {

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text); }
wxString fromPath(const std::filesystem::path& path) { return wxString::FromUTF8(path.string()); }
std::filesystem::path toPath(const wxString& text) { return std::filesystem::path(text.utf8_string()); }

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
  wxFileDialog dialog(parentWindow(), fromUtf8(request.title), fromPath(request.directory),
                      fromUtf8(request.proposedName), fromUtf8(wildcardFor(request.allowedTypes)),
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (request.selectedType < request.allowedTypes.size())
    dialog.SetFilterIndex(static_cast<int>(request.selectedType));
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  SavePanelResult result;
  result.chosenType = static_cast<size_t>(std::max(0, dialog.GetFilterIndex()));
  result.path = toPath(dialog.GetPath());
  if (result.chosenType < request.allowedTypes.size())
    result.path = withExtensionOf(result.path, request.allowedTypes[result.chosenType]);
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
