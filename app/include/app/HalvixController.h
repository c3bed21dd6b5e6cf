// The controller of one model window. The server object makes it at the model's handshake;
// it owns the window's renderer bridge (and through it the engine) and its presets window,
// starts rendering once the client has sent the model, reloads the model on request, shows
// frames, status, progress and the model's date and time, and runs the close sequence. The
// window itself only shows the properties below and forwards the user's actions.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/HalvixRenderer.h"
#include "app/HalvixWindowView.h"
#include "app/ImageCaptureState.h"
#include "app/PresetsWindow.h"
#include "app/panels/PanelView.h"
#include "platform/Dialogs.h"
#include "platform/ImageFile.h"
#include "platform/Observable.h"
#include "platform/SettingsFile.h"
#include "platform/UserDefaults.h"

class HalvixController;
struct ModelWindowPanels;

// The model's local date and time as the window shows it.
struct ModelDateTime {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const ModelDateTime&) const = default;
};

// What every model window of the process shares.
struct ModelWindowServices {
  platform::UserDefaults* defaults = nullptr;
  // The settings file holding the termination settings, read at each rendering start.
  const platform::SettingsFile* settingsFile = nullptr;
  std::function<std::unique_ptr<HalvixWindowView>(HalvixController&)> makeWindow;
  // Optional: without it the window runs without presets.
  std::function<std::unique_ptr<PresetsWindow>(HalvixController&)> makePresetsWindow;
  // Alerts and save panels of the windows; without them every confirmation counts as refused
  // and the window captures nothing.
  platform::Dialogs* dialogs = nullptr;
  // Optional: without them panels, sheets and popovers run without a view.
  PanelViewFactories panelViews;
};

class HalvixController : public HalvixRendererDelegate, public std::enable_shared_from_this<HalvixController> {
 public:
  // `closeDocument` drops this controller and its document from the server object; it runs
  // at the end of the close sequence.
  HalvixController(std::shared_ptr<HXDocument> document, ModelWindowServices services,
                   std::function<void(HXDocument&)> closeDocument);
  ~HalvixController() override;
  HalvixController(const HalvixController&) = delete;
  HalvixController& operator=(const HalvixController&) = delete;

  HalvixRenderer& renderer() const { return *renderer_; }
  // For views that keep the bridge beyond a single call (the render view).
  const std::shared_ptr<HalvixRenderer>& sharedRenderer() const { return renderer_; }
  // Null until the window is first shown.
  HalvixWindowView* window() const { return window_.get(); }
  // Null when the window runs without presets.
  PresetsWindow* presetsWindow() const { return presetsController_.get(); }

  // Loads the window on first use, then shows it.
  void showWindow();
  // The status text; nothing shows an empty text.
  void showMessage(const std::optional<std::string>& message);
  void updateDateTime();
  void initializeScene();
  // resume false: the first start after the model arrived; true: the end of a reload.
  void prepareRendering(bool resume);

  // Actions of the window's controls.
  void selectFlyMode();
  void selectWalkMode();
  void toggleCameraLink();
  // Closes the presets window when it is shown, otherwise shows it.
  void togglePresetPanel();
  void cancelOperation();
  // Pauses rendering, clears the model and asks the client to send it again.
  void reload();

  // Panels, sheets and popovers (WindowPanelActions.cpp); their state is in panels().
  ModelWindowPanels& panels() const { return *panels_; }
  void toggleLightImageSettingsPanel();
  void showCameraSettingsPopover();
  void showEyeHeightPopover();
  void showBackgroundSettings();
  void showPreferencesController();
  void toggleStayOnTop();
  // Flips the "ShowStatistics" default, which every window follows.
  void toggleShowStatistics();
  void toggleAmbientLight();
  void toggleLightEmittingMaterials();
  // A popover closed (the user clicked elsewhere): both popovers go.
  void popoverDidClose();
  // Return code 0 is OK; any other cancels.
  void sheetDidEnd(HalvixBackgroundSettingsController& sheet, int returnCode);
  void sheetDidEnd(HXPreferencesController& sheet, int returnCode);
  // The footer's date as the user typed it; false leaves the date as it was.
  bool takeDateTimeFromText(const std::string& text);

  // From the render view.
  void renderViewDidMoveCamera();
  void renderViewDidEndCameraMovement();
  // The view changed the engine's date itself (a date drag, or the host's date taken over):
  // the window shows it without setting it back.
  void renderViewDidUpdateDateTime();

  // From the presets window: no navigation while a camera animation plays, and the engine's
  // image size follows the view again once it ended.
  void willStartAnimation();
  void didEndAnimation();

  // The window is closing (the user or the application closed it). Asked by work served while
  // an engine call waits for its lock, the close waits until that call has returned (the call
  // goes on with this window's engine, and its callers with this controller): false then, and
  // the controller closes the window itself.
  bool windowWillClose();

  // Image capture: renders the view anew at a chosen size, or as a panorama, until the
  // termination criterion is met and writes the file. Screen capture: writes the frame
  // published now. Both ask for the file with a save panel (ImageCapture.cpp, ScreenCapture.cpp).
  void captureImage();
  platform::FileType updateAllowedFileTypes() const;
  void onCaptureImageSizeType(int64_t tag);
  void onPanoramaImageWidthText(const std::string& text);
  void cancelImageCapture();
  void restorePreImageCaptureSettings();
  void screenCapture();
  // The extension chooses the format; an unknown one writes nothing.
  platform::ImageWriteStatus createImageFromByteArray(const platform::PixelBuffer& pixels,
                                                      const std::filesystem::path& outputPath);

  // HalvixRendererDelegate
  void rendererDidRenderImage(HalvixRenderer& renderer, const RenderedImage& image, const RenderInfo& info,
                              bool done) override;
  void rendererUpdateProgress(HalvixRenderer& renderer, float fraction) override;
  void rendererUpdateMessage(HalvixRenderer& renderer, const std::string& message) override;

  // The height of new view presets' eyes, in inches.
  float eyeHeight() const { return 70.0f; }

  // Let through the sun settings and the first client camera even while the link is off.
  bool isFirstDoRendering = true;
  // Host input blocked (an image capture runs).
  bool blockSUInput = false;
  bool hasPreparedRendering() const { return hasPreparedRendering_; }
  bool isReloading() const { return isReloading_; }
  bool hasDoneCloseStuff() const { return hasDoneCloseStuff_; }

  platform::Observable<std::string> statusMessage;
  platform::Observable<std::string> modelName;
  platform::Observable<double> progress{0.0};  // 0 to 100
  platform::Observable<ModelDateTime> dateTime;
  platform::Observable<bool> showStatistics;
  platform::Observable<bool> isUserInteractionEnabled;
  // The render view takes navigation input (no camera animation plays).
  platform::Observable<bool> shouldUpdateOnResize{true};
  // A frame has been shown: there is something to capture.
  platform::Observable<bool> hasRenderedFrame{false};
  platform::Observable<bool> isCapturingImage{false};
  platform::Observable<double> imageCaptureProgress{0.0};  // 0 to 100
  platform::Observable<std::string> imageCaptureStatus;

 private:
  void windowDidLoad();
  void closeAfterLockWaits();
  void dateTimeDidChange();
  void userDefaultsChanged();
  void queueViewSize();
  // Each takes what the client answers into the renderer and notes the answer.
  void takeToneMapping(HalvixRenderer::ClientSettings& answered);
  void takeLightFactors(HalvixRenderer::ClientSettings& answered);
  void takeLightSizes(HalvixRenderer::ClientSettings& answered);
  void takeBackground();
  void takeTermination();
  void closePanels();
  std::string preparingMessage() const;
  bool mayStartImageCapture();
  void takeCaptureAccessory(const std::vector<platform::PanelControl>& accessory);
  void captureDidRenderImage(const RenderedImage& image, bool done);
  void delayedSaveImage();
  void endImageCapture();

  ModelWindowServices services_;
  std::function<void(HXDocument&)> closeDocument_;
  std::shared_ptr<HXDocument> document_;
  std::shared_ptr<HalvixRenderer> renderer_;
  std::unique_ptr<PresetsWindow> presetsController_;
  std::unique_ptr<HalvixWindowView> window_;
  std::unique_ptr<ModelWindowPanels> panels_;
  bool hasPreparedRendering_ = false;
  bool isReloading_ = false;
  bool hasDoneCloseStuff_ = false;
  // Set while the window shows a date the engine already holds.
  bool isShowingEngineDate_ = false;
  ImageCaptureState imageCapture_;
  platform::Subscription dateTimeObservation_;
  platform::Subscription defaultsObservation_;
  // Set once the client's connection died; every status text then says so.
  bool isHostGone_ = false;
  platform::Subscription hostObservation_;
  // The last text shown, before what stands beside it.
  std::string message_;
  // Set when the stored defaults were damaged at start, until the user first ends a movement.
  std::optional<std::string> damagedDefaultsNotice_;
};
