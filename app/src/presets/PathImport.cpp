// Importing a camera path from a file of eye and target points: the open panel, the read off
// the main thread, the reader's problems as alerts, and the name sheet for what was read.
#include "app/HalvixController.h"
#include "app/OpenPanelFolders.h"
#include "app/presets/HalvixPresetsController.h"

void HalvixPresetsController::importPath() {
  if (pathImport_ || !canEdit()) return;
  OpenPanelFolders& folders = OpenPanelFolders::session();
  const auto chosen = services_.dialogs->runOpenPanel({"Choose a file to import",
                                                       folders.startFolder(OpenPanelKind::CameraPath),
                                                       {platform::FileType{"Comma-separated values", {"csv"}}}});
  if (!chosen) return;
  folders.opened(OpenPanelKind::CameraPath, *chosen);
  if (!CameraPathPanelShouldEnable(*chosen)) {
    // The panel offers only such files; a name typed into it may still be another.
    services_.dialogs->runAlert({"Only files whose name ends in \".csv\" can be imported.", chosen->filename().string(),
                                 platform::AlertButtons::OK});
    return;
  }
  // Every key takes the field of view the camera has now: the file carries none.
  const float fov = engine() ? engine()->queuedCamera().fov : 0.0f;
  pathImport_ = std::make_unique<CameraPathImport>(*chosen, fov, [this](CameraPathImport::Result result) {
    importPathDidRead(std::move(result));
  });
}

void HalvixPresetsController::importPathDidRead(CameraPathImport::Result result) {
  pathImport_.reset();
  platform::Dialogs& dialogs = *services_.dialogs;
  if (result.read.problem) dialogs.runAlert({result.read.problem->message(), "", platform::AlertButtons::OK});
  std::vector<CameraKeyFrame>& keys = result.read.keyFrames;
  if (keys.size() < 2) {
    dialogs.runAlert({"Keyframe count must be at least 2.", result.fileError.value_or(""), platform::AlertButtons::OK});
    return;
  }
  _importPreset = std::make_shared<CameraAnimationPreset>(wxString(), false, 0.0, 0.0, 0.0, 0.0f, -1);
  _importPreset->keyFrames = std::move(keys);
  createPresetType(PresetCreation_ImportedPath, "Path");
}
