// The presets window's behaviour: the model's presets in one ordered list, the rules that
// enable its buttons, the store writes that keep the host's model in step with every change,
// creation through the name sheets, explode and update, import of the host's saved views,
// path recording, and playing a preset as a camera animation on the model window's engine.
// Main thread only. The window (PresetsWindowView) only shows the rows and forwards actions.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/PresetsWindow.h"
#include "app/presets/CameraPathImport.h"
#include "app/presets/HalvixCreatePresetController.h"
#include "app/presets/PresetStore.h"
#include "app/presets/PresetsWindowView.h"
#include "platform/Dialogs.h"
#include "platform/UserDefaults.h"
#include "presets/Preset.h"

class HalvixController;
class HalvixRenderer;
namespace engine {
class RaytraceImpl;
}

enum class PresetIcon { None, View, ImportedView, KeyFrameAnimation };

// Which of the window's buttons (and the context menu's matching items) are enabled.
struct PresetButtonStates {
  bool addPresetView = false;
  bool keyframeAnimation = false;
  bool tourAnimation = false;
  bool generateMovie = false;
  bool moveUp = false;
  bool moveDown = false;
  bool deleteItem = false;
  bool explode = false;
  bool updateView = false;
  bool operator==(const PresetButtonStates&) const = default;
};

// The selected rows in ascending order, and the row the user selected last (the one played
// and the one a new view goes after).
struct PresetSelection {
  std::vector<size_t> rows;
  std::optional<size_t> selectedRow;
};

// Empty, or each row one more than the one before.
bool isSelectionContiguous(const std::vector<size_t>& rows);

class HalvixPresetsController final : public PresetsWindow {
 public:
  struct Services {
    platform::UserDefaults* defaults = nullptr;
    platform::Dialogs* dialogs = nullptr;
    std::function<std::unique_ptr<PresetsWindowView>(HalvixPresetsController&)> makeView;
    AnimationClock clock;  // the wall clock (GetTime) when empty
  };

  HalvixPresetsController(HalvixController& mainController, Services services);
  ~HalvixPresetsController() override;
  HalvixPresetsController(const HalvixPresetsController&) = delete;
  HalvixPresetsController& operator=(const HalvixPresetsController&) = delete;

  // PresetsWindow
  void loadWindow(std::shared_ptr<HalvixRenderer> renderer) override;
  void initializeScene() override;
  void rendererDidRenderImage(const RenderedImage& image, bool done) override;
  void didMoveCamera() override;
  void cancelOperation() override;
  void show() override;
  void close() override;

  // The table's rows.
  size_t numberOfRows() const { return m_presets.size(); }
  std::string nameAt(size_t row) const;
  PresetIcon iconAt(size_t row) const;
  // An edit of a row's name; an empty name changes nothing. Duplicates are accepted here.
  void setNameAt(size_t row, const std::string& name);
  void tableViewSelectionDidChange(PresetSelection selection);

  // Actions of the window's controls.
  void addPresetView();
  void addKeyframeAnimation();
  void addTourAnimation();
  void moveItemUp();
  void moveItemDown();
  void deleteItem();
  // The Delete key: deletes when deleting is allowed, beeps otherwise.
  void deleteBackward();
  void explode();
  void updateView();
  void importScenes();
  // Asks for a camera-path file, reads it off the main thread, then asks for the path's name.
  void importPath();
  bool isImportingPath() const { return pathImport_ != nullptr; }
  // Plays the selected preset (double-click); nothing while an animation plays.
  void activatePreset();
  // Starts recording the camera's moves, or stops and asks for the path's name.
  void recordCameraMovement();
  // Movie export is not available: the button follows its rule and does nothing.
  void generateMovie() {}

  // Enabling rules.
  bool validate_addView() const;
  bool validate_addKeyframeAnimation() const;
  bool validate_addTourAnimation() const;
  bool validate_movePresetUp() const;
  bool validate_movePresetDown() const;
  bool validate_deletePreset() const;
  bool valiate_generateMovie() const;
  bool validate_explode() const;
  bool validate_updateView() const;

  // Storage: index -1 writes the order only.
  void savePresetAtIndex(long index);
  void deletePresetAtIndex(size_t index);
  void loadPresets();
  std::set<std::string> usedPresetNames() const;

  // Creation through a name sheet.
  void createPresetType(int kind, const std::string& prefix);
  bool checkSelectedViewPresets();
  std::vector<size_t> selectedViewPresetsWithCameraSettings() const;
  std::vector<size_t> selectedViewPresetsWithoutCameraSettings() const;

  const PresetList& presets() const { return m_presets; }
  const PresetSelection& selection() const { return selection_; }
  // The open name sheet, if any.
  HalvixCreatePresetController* createPresetController() const { return createPresetController_.get(); }
  bool isAnimating() const { return _currentAnimation != nullptr; }
  // Writes reach the host's model only while its client is connected.
  bool isHostConnected() const;

  platform::Observable<bool> isRecordingPath{false};
  platform::Observable<PresetButtonStates> buttonStates;

 private:
  static void FinishAnimationCallback(void* context);
  void didFinishAnimation();
  void keepFramesComing();
  void sheetDidEnd(int returnCode);
  void buildCreatedPreset(int kind, const std::string& name);
  void importPathDidRead(CameraPathImport::Result result);
  void startRecording();
  void stopRecording();
  std::vector<ViewPreset> selectedViewsWithCameraSettings() const;

  engine::RaytraceImpl* engine() const;
  // Refuses an edit, with an alert when the host cannot take it.
  bool canEdit();
  void insertPreset(size_t index, std::shared_ptr<Preset> preset);
  void appendPreset(std::shared_ptr<Preset> preset) { insertPreset(m_presets.size(), std::move(preset)); }
  void reloadTable();
  void selectRows(std::vector<size_t> rows);
  void validateButtons();

  HalvixController& mainController;
  Services services_;
  std::shared_ptr<HalvixRenderer> renderer;
  std::unique_ptr<AnimationEngine> animationEngine_;
  std::unique_ptr<PresetsWindowView> view_;
  std::unique_ptr<PresetStore> store_;
  std::unique_ptr<HalvixCreatePresetController> createPresetController_;
  PresetList m_presets;
  PresetSelection selection_;
  std::shared_ptr<CameraAnimationPreset> m_cameraAnimationPreset;  // recorded, then named
  double m_pathRecordingStartTime = 0;
  std::shared_ptr<CameraAnimationPreset> _importPreset;  // imported, waiting for its name
  std::unique_ptr<PresetAnimation> _currentAnimation;
  std::unique_ptr<CameraPathImport> pathImport_;  // while a file is being read
};
