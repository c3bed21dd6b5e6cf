// The real save panel, driven from a timer while it runs modally: what a type choice in its
// accessory, or the panel's own type list, does to the panel's filter and name, and to the
// path it answers.
#include "platform/WxDialogs.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

#include "TempDir.h"

namespace platform::testing {
namespace {

// The few calls on GTK's file chooser that wx does not offer while the dialog runs: the name
// as the user sees it, the folder it shows, and the Save button's answer. GTK is loaded
// already; its headers are not installed.
struct GtkFileChooser {
  using Text = char* (*)(void* chooser);
  using Respond = void (*)(void* dialog, int responseId);
  static constexpr int kResponseAccept = -3;

  Text currentName = reinterpret_cast<Text>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_current_name"));
  Text currentFolder = reinterpret_cast<Text>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_current_folder"));
  Respond respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
  using SetText = void (*)(void* chooser, const char* text);
  SetText setCurrentName = reinterpret_cast<SetText>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_set_current_name"));
  bool available() const { return currentName && currentFolder && respond && setCurrentName; }

  static std::string taken(char* text) {
    std::unique_ptr<char, void (*)(void*)> owned(text, free);
    return text ? text : "";
  }
  std::string nameIn(wxFileDialog& dialog) const { return taken(currentName(dialog.GetHandle())); }
  // Empty until the chooser has loaded its folder; it cannot answer Save before.
  std::string folderOf(wxFileDialog& dialog) const { return taken(currentFolder(dialog.GetHandle())); }
  void pressSave(wxFileDialog& dialog) const { respond(dialog.GetHandle(), kResponseAccept); }
  // As the user types a name into the chooser's own field, which wx does not hear about.
  void type(wxFileDialog& dialog, const std::string& name) const { setCurrentName(dialog.GetHandle(), name.c_str()); }
};

// The file dialog being shown modally: GTK's native file dialog is not among wx's top-level
// windows, but every modal dialog passes this hook.
class ShownFileDialog final : public wxModalDialogHook {
 public:
  ShownFileDialog() { Register(); }
  ~ShownFileDialog() override { Unregister(); }
  wxFileDialog* dialog = nullptr;

 protected:
  int Enter(wxDialog* shown) override {
    if (auto* file = dynamic_cast<wxFileDialog*>(shown)) dialog = file;
    return wxID_NONE;
  }
  void Exit(wxDialog* closed) override {
    if (closed == dialog) dialog = nullptr;
  }
};

wxChoice* findChoice(wxWindow* window) {
  if (auto* choice = dynamic_cast<wxChoice*>(window)) return choice;
  for (wxWindow* child : window->GetChildren())
    if (wxChoice* found = findChoice(child)) return found;
  return nullptr;
}

wxTextCtrl* findField(wxWindow* window) {
  if (auto* field = dynamic_cast<wxTextCtrl*>(window)) return field;
  for (wxWindow* child : window->GetChildren())
    if (wxTextCtrl* found = findField(child)) return found;
  return nullptr;
}

// As the user picks an item: the selection, then the event the control sends.
void pick(wxChoice& choice, int item) {
  choice.SetSelection(item);
  wxCommandEvent event(wxEVT_CHOICE, choice.GetId());
  event.SetInt(item);
  event.SetEventObject(&choice);
  choice.ProcessWindowEvent(event);
}

// Runs the panel, calling `act` once the file dialog shows its folder, then pressing Save.
// A panel that never shows, or stays up, is cancelled, so the test fails instead of hanging.
std::optional<SavePanelResult> runPanel(const SavePanelRequest& request, const std::function<void(wxFileDialog&)>& act) {
  const GtkFileChooser gtk;
  if (!gtk.available()) {
    ADD_FAILURE() << "GTK's file chooser calls were not found";
    return std::nullopt;
  }
  ShownFileDialog shown;
  wxTimer safetyNet, poll;
  safetyNet.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (shown.dialog) shown.dialog->EndModal(wxID_CANCEL);
  });
  poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!shown.dialog || gtk.folderOf(*shown.dialog).empty()) return;
    poll.Stop();
    act(*shown.dialog);
    // GTK checks the folder before it answers, on later turns of the loop.
    gtk.pressSave(*shown.dialog);
  });
  poll.Start(25);
  safetyNet.StartOnce(10000);
  WxDialogs dialogs;
  return dialogs.runSavePanel(request);
}

const FileType kPng{"PNG", {"png"}}, kJpeg{"JPEG", {"jpg", "jpeg"}}, kBmp{"BMP", {"bmp"}};

// Opens as JPEG, the format choice's second item.
SavePanelRequest formatPanel(const std::filesystem::path& folder) {
  SavePanelRequest request;
  request.title = "Capture an image";
  request.directory = folder;
  request.proposedName = "view";
  request.allowedTypes = {kJpeg};
  request.accessory = {{"Format:", {"PNG", "JPEG", "BMP"}, 1, ""}};
  request.typeChoice = TypeChoice{0, {kPng, kJpeg, kBmp}};
  return request;
}

TEST(WxSavePanel, ATypeChoiceSetsTheFilterAndTheNamesExtensionAndTheAnsweredPath) {
  TempDir folder;
  const GtkFileChooser gtk;
  std::string filterAfter, nameAfter;
  bool choiceFound = false;
  const auto result = runPanel(formatPanel(folder.path()), [&](wxFileDialog& dialog) {
    gtk.type(dialog, "view.jpg");  // the extension the panel opened with
    wxChoice* format = findChoice(&dialog);
    choiceFound = format != nullptr;
    if (!format) return;
    pick(*format, 0);
    filterAfter = dialog.GetWildcard().utf8_string();
    nameAfter = gtk.nameIn(dialog);
  });
  ASSERT_TRUE(choiceFound) << "the accessory's choice is not among the dialog's windows";
  EXPECT_EQ(filterAfter, "PNG (*.png)|*.png");
  EXPECT_EQ(nameAfter, "view.png");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->accessory[0].selected, 0u);
  EXPECT_EQ(result->path, folder / "view.png");
}

TEST(WxSavePanel, TheAnsweredPathTakesTheChosenTypesExtensionForAnotherTypesOrNone) {
  struct Case {
    const char* typed;
    int item;
    const char* answered;
  };
  // The name typed after the choice: its extension is not the chosen type's.
  const GtkFileChooser gtk;
  const Case cases[] = {{"view", 2, "view.bmp"}, {"view.JPEG", 0, "view.png"}, {"view.v2", 0, "view.v2.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir folder;
    const auto result = runPanel(formatPanel(folder.path()), [&](wxFileDialog& dialog) {
      if (wxChoice* format = findChoice(&dialog)) pick(*format, c.item);
      gtk.type(dialog, c.typed);
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->accessory[0].selected, static_cast<size_t>(c.item));
    EXPECT_EQ(result->path, folder / c.answered);
  }
}

// A size field that only one of the sizes on offer uses takes input only while that size is
// chosen, from the moment the panel shows.
TEST(WxSavePanel, AFieldThatServesOneItemOfAChoiceTakesInputOnlyWhileItIsChosen) {
  TempDir folder;
  SavePanelRequest request;
  request.title = "Capture an image";
  request.directory = folder.path();
  request.proposedName = "view";
  request.allowedTypes = {kPng};
  request.accessory = {{"Size:", {"Size of the view", "Width and height"}, 0, ""},
                       {"Width:", {}, 0, "640", ChoiceItem{0, 1}}};
  std::vector<bool> enabled;
  const auto result = runPanel(request, [&](wxFileDialog& dialog) {
    wxChoice* size = findChoice(&dialog);
    wxTextCtrl* width = findField(&dialog);
    if (!size || !width) return;
    enabled.push_back(width->IsEnabled());
    pick(*size, 1);
    enabled.push_back(width->IsEnabled());
    pick(*size, 0);
    enabled.push_back(width->IsEnabled());
    pick(*size, 1);
  });
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false})) << "opened, width and height, the view's size";
  ASSERT_TRUE(result);
  EXPECT_EQ(result->accessory[0].selected, 1u);
  EXPECT_EQ(result->accessory[1].text, "640");
}

// Without a type choice the panel's own type list chooses, as in the screen capture's panel.
TEST(WxSavePanel, ANameWithAnotherOfferedTypesExtensionTakesTheChosenTypes) {
  TempDir folder;
  const GtkFileChooser gtk;
  SavePanelRequest request;
  request.title = "Screen Capture";
  request.directory = folder.path();
  request.proposedName = "view";
  request.allowedTypes = {{"png", {"png"}}, {"jpg", {"jpg"}}, {"bmp", {"bmp"}}};
  const auto result = runPanel(request, [&](wxFileDialog& dialog) {
    gtk.type(dialog, "view.png");
    dialog.SetFilterIndex(2);
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->chosenType, 2u);
  EXPECT_EQ(result->path, folder / "view.bmp");
}

}  // namespace
}  // namespace platform::testing
