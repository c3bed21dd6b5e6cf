// The modal dialogs that controllers call: alerts, save panels and open panels. The
// application shows them with wx (WxDialogs); tests answer them from a script
// (ScriptedDialogs) and read back what was asked.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class AlertButtons { OK, OKCancel };
enum class AlertResponse { OK, Cancel };

struct AlertRequest {
  std::string message;
  std::string informativeText;
  AlertButtons buttons = AlertButtons::OK;
};

// One entry of a panel's file-type choice, e.g. {"PNG", {"png"}} or {"JPEG", {"jpg", "jpeg"}}.
struct FileType {
  std::string title;
  std::vector<std::string> extensions;  // without dots
};

// An item of another control of the same panel, a choice, that a control depends on.
struct ChoiceItem {
  size_t control = 0;  // index into the panel's accessory
  size_t item = 0;
};

// A control a save panel shows beside its file chooser: a choice among `items`, or a text
// field when there are none. The panel answers every control as the user left it.
struct PanelControl {
  std::string label;
  std::vector<std::string> items;
  size_t selected = 0;  // a choice's item
  std::string text;     // a text field's text
  // Takes input only while that choice shows that item (a size field that only one of the
  // sizes on offer uses); always without one.
  std::optional<ChoiceItem> enabledWhile;
};

// An accessory choice that picks the file type: while the panel is up, choosing its item i
// makes types[i] the panel's only allowed type, and a name ending in another of these types'
// extensions takes the chosen one's.
struct TypeChoice {
  size_t control = 0;  // index into the accessory
  std::vector<FileType> types;
};

struct SavePanelRequest {
  std::string title;
  std::filesystem::path directory;  // empty: the toolkit's choice
  std::string proposedName;         // without extension
  std::vector<FileType> allowedTypes;
  size_t selectedType = 0;  // index into allowedTypes
  std::vector<PanelControl> accessory;
  std::optional<TypeChoice> typeChoice;
};

struct SavePanelResult {
  // Carries an extension of the chosen type (the type choice's item where there is one),
  // appended, or in place of another offered type's.
  std::filesystem::path path;
  size_t chosenType = 0;  // index into allowedTypes
  std::vector<PanelControl> accessory;
};

struct OpenPanelRequest {
  std::string title;
  std::filesystem::path directory;
  std::vector<FileType> allowedTypes;  // empty: any file
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual AlertResponse runAlert(const AlertRequest& request) = 0;
  // Nothing when the user cancels.
  // Never asks about replacing a file: the panel does not know the path that will really be
  // written (see chooseFileToSave).
  virtual std::optional<SavePanelResult> runSavePanel(const SavePanelRequest& request) = 0;
  virtual std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) = 0;
};

// The path a save panel answers: the name with the type's first extension appended unless it
// already ends in one of the type's extensions (letter case ignored).
std::filesystem::path withExtensionOf(const std::filesystem::path& chosen, const FileType& type);

// The name a type choice leaves in the panel when `chosen` is picked: an extension of another
// of the choice's types gives way to the chosen type's first; any other name stays as typed.
std::string nameForChosenType(const std::string& name, const TypeChoice& choice, const FileType& chosen);

// Runs the save panel until the user cancels, or confirms a file that does not exist yet, or
// agrees to replace it. `finalPath` answers the file that will really be written for a
// confirmed panel (with the extension its format appends); the answer carries that path.
// Declining to replace shows the panel again where the user left it.
using SavePathOf = std::function<std::filesystem::path(const SavePanelResult&)>;
std::optional<SavePanelResult> chooseFileToSave(Dialogs& dialogs, SavePanelRequest request, const SavePathOf& finalPath);

}  // namespace platform
