// The modal dialogs that controllers call: alerts, save panels and open panels. The
// application shows them with wx (WxDialogs); tests answer them from a script
// (ScriptedDialogs) and read back what was asked.
#pragma once

#include <cstddef>
#include <filesystem>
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

struct SavePanelRequest {
  std::string title;
  std::filesystem::path directory;  // empty: the toolkit's choice
  std::string proposedName;         // without extension
  std::vector<FileType> allowedTypes;
  size_t selectedType = 0;  // index into allowedTypes
};

struct SavePanelResult {
  std::filesystem::path path;  // carries an extension of the chosen type
  size_t chosenType = 0;       // index into allowedTypes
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
  virtual std::optional<SavePanelResult> runSavePanel(const SavePanelRequest& request) = 0;
  virtual std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) = 0;
};

// The path a save panel answers: the name with the type's first extension appended unless it
// already ends in one of the type's extensions (letter case ignored).
std::filesystem::path withExtensionOf(const std::filesystem::path& chosen, const FileType& type);

}  // namespace platform
