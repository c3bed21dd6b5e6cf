// The sky and background of one engine: the sky kit's atmosphere and offscreen view, the sky
// thread's updater, the background image, the environment map handed to the path tracer and the
// two lights that show it (the environment light "hdri" and the sun light "distant").
//
// The engine owns one and forwards its background operations to it. It follows the engine's
// queued settings: the rendering thread applies a copy of them through it (taken under
// Lock_ChangeParams, applied without it), the main thread starts and ends the sky. The kit and
// OpenGL are used under l_mtxSilverLining.
#pragma once

#include <Eigen/Core>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/OspRef.h"
#include "engine/RenderSettings.h"
#include "engine/Scene.h"
#include "sky/SkyConditions.h"

class OpenGLDevice;
namespace SilverLining {
class Atmosphere;
}

namespace engine {

class SkyUpdater;

class Background {
 public:
  // Follows `queued` (the engine's queued settings) and puts its lights into `scene`'s world.
  // `wake` wakes the engine's rendering thread when the sky thread has a sky for it; `quit`
  // ends a wait for a window's first sky.
  Background(const RenderSettings& queued, Scene& scene, std::function<void()> wake, const std::atomic<bool>& quit);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // The environment and sun lights, made with the engine's other path-tracer objects; released
  // with them, before the path tracer shuts down.
  void MakeLights();
  void ReleaseTracerObjects();

  // ---- the sky's life (main thread) ----
  // The OpenGL view, the atmosphere, the presets, the background image names and the sky
  // thread's updater; once per engine.
  void Start();
  bool Started() const { return skyUpdater_ != nullptr; }
  // Frees the maps and the faces and ends the sky; only once the rendering thread has ended.
  void Destroy();
  // Makes the offscreen view, unless one was handed over (UseOpenGLDevice).
  void InitOpenGL();
  void DestroyOpenGL();
  void SetDefaultBackgroundParams();

  // ---- the rendering thread, without Lock_ChangeParams ----
  // Applies the background of `settings` (the rendering thread's copy of the queued ones)
  // against the `applied` one (`stale` when it must be applied again whatever it holds;
  // `changed` when the settings differ), and takes a sky the sky thread finished: the image
  // loaded, the environment map and its lights committed. True when the environment was updated.
  bool Apply(const RenderSettings& settings, const BackgroundSettings& applied, bool stale, bool changed);
  // True when the last Apply asked for the window's first sky, which has not come yet: the
  // rendering thread then waits for it with WaitForFirstSky, without Lock_ChangeParams, which
  // every engine's setters share, and the next Apply shows it.
  bool FirstSkyAsked() const;
  // True while the newest sky asked of the sky thread has not arrived in full: a rendering must
  // not count as finished under the old one.
  bool AwaitingFullSky() const;
  // Whether every sky change comes as a quick look first, not only a first sky and changes
  // while navigating: for an engine that shows a change at once as a first look, whose passes
  // are no samples, so that its accumulation still begins once, under the full sky.
  void SetQuickLookForEveryChange(bool on) { quickLookForEveryChange_ = on; }

  // Waits until the first sky asked for is ready (its quick look, when one comes first), its
  // drawing has failed, or the window closes.
  void WaitForFirstSky();

  // The engine's own sky drawing: six cube faces resampled on the CPU.
  void CreateSimulationBackgroundTexture();
  void UpdateBackground();
  void SetupClouds();
  void CreateCloudLayer(int type, SilverLining::Atmosphere* atmosphere, double baseAltitude, double thickness,
                        double length, double width, double density, bool infinite);
  void UpdateBackgroundTime();
  void RenderElement(int face, float pitch, float yaw);
  std::unique_ptr<float[]> CreateBackgroundPanoramicImage();
  void UpdateNaturalLight();
  // Colour of the sky cube in a host-frame direction.
  Eigen::Vector3f GetBackgroundColor(const Eigen::Vector3f& direction, bool rgbOrder) const;
  void GetBackgroundColor(std::vector<Eigen::Vector3f>& colors) const;

  // The background image and the environment map.
  void LoadBackgroundTexture();
  void ApplyOffsetToTexture();
  void UpdateOsprayBackgroundTexture();
  // Hands a panorama the sky thread finished to the path tracer; true when there was one.
  bool TakeSimulatedSky();

  // ---- queries ----
  int32_t skyFaceWidth() const { return skyFaceWidth_; }
  int32_t skyFaceHeight() const { return skyFaceHeight_; }
  // Four floats per pixel, top row first; null when not drawn.
  const float* skyFace(int face) const { return skyFaces_[face].get(); }
  SilverLining::Atmosphere* atmosphere() const { return atmosphere_.get(); }
  OpenGLDevice* openGLDevice() const { return openGLDevice_; }
  SkyUpdater* skyUpdater() const { return skyUpdater_.get(); }
  const std::map<BackgroundSimulationType, BackgroundSimulationParam>& backgroundSimulationParams() const {
    return backgroundSimulationParams_;
  }
  const std::vector<std::wstring>& backgroundTextureNames() const { return backgroundTextureNames_; }
  // The environment map: four floats per pixel, bottom row first.
  const std::shared_ptr<float[]>& backgroundBuffer() const { return backgroundBuffer_; }
  int32_t backgroundImageWidth() const { return backgroundImageWidth_; }
  int32_t backgroundImageHeight() const { return backgroundImageHeight_; }
  const SkyLight& skyLight() const { return skyLight_; }
  OSPTexture backgroundTexture() const { return backgroundTexture_.get(); }
  OSPLight environmentLight() const { return environmentLight_.get(); }
  OSPLight sunLight() const { return sunLight_.get(); }

  // ---- settings for tools and tests ----
  // Before Start: the size of the sky cube's faces (small ones draw quickly).
  void SetSkyFaceSize(int32_t width, int32_t height);
  void SetSkyFace(int face, std::unique_ptr<float[]> pixels) { skyFaces_[face] = std::move(pixels); }
  // Another list of background images than the resources'.
  void SetBackgroundTextureNames(std::vector<std::wstring> names) { backgroundTextureNames_ = std::move(names); }
  // A kit atmosphere: its conditions and light work without drawing. Before Start, it is the
  // one Start initializes and draws with, in place of one Start would make.
  void UseAtmosphere(std::unique_ptr<SilverLining::Atmosphere> atmosphere);
  // Before Start: the offscreen view the sky is drawn with, owned from now on, in place of the
  // one Start would make.
  void UseOpenGLDevice(std::unique_ptr<OpenGLDevice> device) { openGLDevice_ = device.release(); }
  // The environment map the next UpdateOsprayBackgroundTexture hands over.
  void SetBackgroundBuffer(std::shared_ptr<float[]> pixels, int32_t width, int32_t height);

 private:
  // Asks the sky thread for the queued sky, and notes whether it is the window's first. True
  // when the environment changed at once (no sky thread: the background drew it itself).
  bool RequestSimulatedSky(bool skyShown);
  // When nothing is shown yet, or only the plain background, and the newest sky could not be
  // drawn: the plain background stands in for it, under the sun of the moment asked for, so
  // that the window renders instead of waiting for a sky that never comes. True when it was
  // put in.
  bool StandInForFailedSky();

  // The settings followed: the engine's queued ones, except while Apply applies the rendering
  // thread's copy.
  const RenderSettings& settings() const { return *followed_; }
  const RenderSettings& queued_;
  const RenderSettings* followed_;
  Scene& scene_;
  std::function<void()> wake_;
  const std::atomic<bool>& quit_;

  int32_t skyFaceWidth_ = 2048;
  int32_t skyFaceHeight_ = 2048;
  // Four floats per pixel, top row first, one block per cube face.
  std::array<std::unique_ptr<float[]>, 6> skyFaces_;
  OpenGLDevice* openGLDevice_ = nullptr;            // owned
  std::unique_ptr<SilverLining::Atmosphere> atmosphere_;
  std::map<BackgroundSimulationType, BackgroundSimulationParam> backgroundSimulationParams_;
  std::vector<std::wstring> backgroundTextureNames_;
  OspRef sunLight_;  // "distant"
  OspRef backgroundTexture_;
  std::unique_ptr<float[]> backgroundImage_;  // four floats per pixel, bottom row first
  int32_t backgroundImageWidth_ = 0;
  int32_t backgroundImageHeight_ = 0;
  // The environment map; the path tracer reads it in place and keeps it while it needs it.
  std::shared_ptr<float[]> backgroundBuffer_;
  OspRef environmentLight_;  // "hdri"
  // The sun or moon of the latest sky, taken from the kit with it: the sun light follows the
  // sky that is shown, not the kit's state while a newer sky is being drawn.
  SkyLight skyLight_;
  // Draws the simulated sky on the sky thread; made by Start.
  std::shared_ptr<SkyUpdater> skyUpdater_;
  // The sky preset whose cloud layers the atmosphere holds; none before the first set-up.
  std::optional<int32_t> cloudsPreset_;
  bool quickLookForEveryChange_ = false;  // rendering thread
  bool firstSkyAsked_ = false;            // rendering thread
};

}  // namespace engine
