#include "platform/Dialogs.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::filesystem::path withExtensionOf(const std::filesystem::path& chosen, const FileType& type) {
  if (type.extensions.empty()) return chosen;
  std::string extension = chosen.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  for (const std::string& allowed : type.extensions)
    if (equalIgnoringCase(extension, allowed)) return chosen;
  std::filesystem::path withType = chosen;
  withType += "." + type.extensions.front();
  return withType;
}

std::string nameForChosenType(const std::string& name, const TypeChoice& choice, const FileType& chosen) {
  const std::filesystem::path path(name);
  if (chosen.extensions.empty() || withExtensionOf(path, chosen) == path) return name;
  for (const FileType& type : choice.types) {
    if (type.extensions.empty() || withExtensionOf(path, type) != path) continue;
    std::filesystem::path renamed = path;
    return renamed.replace_extension(chosen.extensions.front()).string();
  }
  return name;
}

std::optional<SavePanelResult> chooseFileToSave(Dialogs& dialogs, SavePanelRequest request, const SavePathOf& finalPath) {
  for (;;) {
    std::optional<SavePanelResult> result = dialogs.runSavePanel(request);
    if (!result) return std::nullopt;
    result->path = finalPath(*result);
    std::error_code error;
    if (!std::filesystem::exists(result->path, error)) return result;
    const std::string name = result->path.filename().string();
    const AlertRequest replace{"\u201C" + name + "\u201D already exists. Do you want to replace it?",
                               "A file with the same name already exists in \u201C" +
                                   result->path.parent_path().filename().string() +
                                   "\u201D. Replacing it will overwrite its current contents.",
                               AlertButtons::OKCancel};
    if (dialogs.runAlert(replace) == AlertResponse::OK) return result;
    request.directory = result->path.parent_path();
    request.proposedName = result->path.stem().string();
    request.selectedType = result->chosenType;
    request.accessory = result->accessory;
    if (request.typeChoice && request.typeChoice->control < request.accessory.size()) {
      const size_t item = request.accessory[request.typeChoice->control].selected;
      if (item < request.typeChoice->types.size()) {
        request.allowedTypes = {request.typeChoice->types[item]};
        request.selectedType = 0;
      }
    }
  }
}

}  // namespace platform
