// The bridge between one model window and its engine. It owns the window's RaytraceImpl,
// receives the engine's three callbacks on the rendering thread and hands their content to
// the main thread, and holds the window's light, tone-mapping and lens settings as observable
// properties: each change is queued in the engine at once and, for settings that live in the
// host's model, written back to the client through the model's HXDocument.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "hostlink/HXIPC.h"
#include "app/RenderedImage.h"
#include "engine/RaytraceImpl.h"
#include "hostlink/HXDocument.h"
#include "platform/Observable.h"

class HalvixRenderer;

// The engine and the host's model hold ambient at this many times the window's value.
inline constexpr float kAmbientScale = 50.0f;

// Keys of the render-information dictionary handed with every frame.
extern const char* const HalvixRenderInfoKey_RenderTime;
extern const char* const HalvixRenderInfoKey_RenderTimeAA;
extern const char* const HalvixRenderInfoKey_RenderBlockCallCount;
using RenderInfo = std::map<std::string, int64_t>;

// Implemented by the window controller; every call arrives on the main thread.
class HalvixRendererDelegate {
 public:
  virtual ~HalvixRendererDelegate() = default;
  // `done` marks the last frame of a finished rendering.
  virtual void rendererDidRenderImage(HalvixRenderer& renderer, const RenderedImage& image, const RenderInfo& info,
                                      bool done) = 0;
  virtual void rendererUpdateProgress(HalvixRenderer& renderer, float fraction) = 0;
  virtual void rendererUpdateMessage(HalvixRenderer& renderer, const std::string& message) = 0;
};

class HalvixRenderer : public std::enable_shared_from_this<HalvixRenderer> {
 public:
  // Creates the engine and installs its callbacks. Blocks handed to the main loop hold the
  // renderer, hence the shared ownership.
  static std::shared_ptr<HalvixRenderer> create(std::shared_ptr<HXDocument> document);
  ~HalvixRenderer();
  HalvixRenderer(const HalvixRenderer&) = delete;
  HalvixRenderer& operator=(const HalvixRenderer&) = delete;

  // The window's engine; null after deallocRenderer.
  engine::RaytraceImpl* renderer() const { return m_renderer.get(); }
  HXDocument& document() const { return *_document; }

  // Ends the rendering thread and destroys the engine; safe to call more than once.
  void deallocRenderer();

  // Reports to the client, only while the camera link is on; each sets the skip mark so that
  // the client's echo does not move the camera back.
  void cameraChanged(const HXSICamera& camera);
  void dateTimeChanged(const HXSIDateTime& dateTime);

  // Takes field of view, depth of field, aperture and focus distance from the queued camera.
  void updateCameraSettingsPopover();

  // The settings the client keeps for the model, as it has just answered them; a setting not
  // asked for, or not answered, is absent.
  struct ClientSettings {
    std::optional<HXSIToneMapParams> toneMap;
    std::optional<HXSILightFactors> lightFactors;
    std::optional<HXSIPointLightRadius> pointLightRadius;
    std::optional<HXSIPhysicalLightDiameter> physicalLightDiameter;
    std::optional<float> eyeHeight;
  };
  // Runs `take`, which reads the client's settings into the properties and notes its answers.
  // Meanwhile changes reach the engine at once but their writes to the client wait: each write
  // is a synchronous round trip, and four light factors taken one by one would write four
  // records, three of them half-changed. Afterwards each setting that changed or was answered
  // is written once, with its final value, unless that is what the client answered (it holds
  // it already): a default the window starts with is written too when the client has none.
  void takeClientSettings(const std::function<void(ClientSettings& answered)>& take);

  // Publishes the engine's current image to the delegate through the main loop; nothing when
  // no image is published. Rendering thread (finish callback) or main thread.
  void draw(bool done);

  // The callbacks' targets, on the rendering thread.
  void finishedRendering(bool finished);
  void updateProgress(float fraction);
  void updateMessage(const std::string& message);

  bool shouldSkipNextFrame() const { return _shouldSkipNextFrame.load(); }
  void setShouldSkipNextFrame(bool skip) { _shouldSkipNextFrame.store(skip); }

  // Main thread; not held.
  HalvixRendererDelegate* delegate() const { return delegate_; }
  void setDelegate(HalvixRendererDelegate* delegate) { delegate_ = delegate; }

  // Observed settings. `ambient` is in the window's units: the engine and the client get 50
  // times its value. `fov` is the vertical field of view in radians.
  platform::Observable<float> exposure, gamma, eyeHeight, fov;
  platform::Observable<bool> dof;
  platform::Observable<float> apertureRadius, focusDistance;
  platform::Observable<float> physical, ambient, artificial, lem;
  platform::Observable<float> pointLightRadius, physicalLightDiameter;
  // Starts off; the window's link button toggles it.
  platform::Observable<bool> isCameraLinked;
  // "FOV: <degrees>  DOF: ON|OFF", shown on the camera-settings button.
  platform::Observable<std::string> cameraSettingsButtonTitle;

 private:
  explicit HalvixRenderer(std::shared_ptr<HXDocument> document);
  void installCallbacks();
  void observeSettings();
  // The settings that are written back to the client.
  enum class ClientSetting { ToneMap, LightFactors, EyeHeight, Fov, PointLightRadius, PhysicalLightDiameter };
  void queueCameraWith(float fieldOfView, bool depthOfField, float aperture, float focus);
  void lightFactorsChanged();
  void writeToClient(ClientSetting setting);
  void write(ClientSetting setting);
  bool clientHolds(ClientSetting setting, const ClientSettings& answered) const;
  static bool wasAnswered(ClientSetting setting, const ClientSettings& answered);
  void releaseClientWrites(const ClientSettings& answered);
  HXSIToneMapParams toneMapRecord() const { return {exposure, gamma}; }
  HXSILightFactors lightFactorsRecord() const { return {physical, ambient * kAmbientScale, artificial, lem}; }
  void updateTitle();
  void publish(bool done, bool redrawn);

  std::unique_ptr<engine::RaytraceImpl> m_renderer;
  std::shared_ptr<HXDocument> _document;
  // Written by the main thread and the rendering thread.
  std::atomic<bool> _shouldSkipNextFrame{false};
  HalvixRendererDelegate* delegate_ = nullptr;
  std::vector<platform::Subscription> observations_;
  bool holdingClientWrites_ = false;
  std::set<ClientSetting> heldClientWrites_;
};
