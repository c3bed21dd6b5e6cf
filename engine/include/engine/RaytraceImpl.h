// The render engine of one model window. The main thread queues every parameter change into
// the queued settings under Lock_ChangeParams; the rendering thread, once per pass, compares
// them with the applied snapshot and applies what changed: it copies them under that lock,
// prepares the heavy part (a new frame buffer, environment, lights) without it, and takes the
// lock again to swap the results in and set up the pass. Only the
// rendering thread touches the path-tracer objects it renders with, except while it is paused
// or not yet started, when the main thread may rebuild the scene.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/FramePublisher.h"
#include "engine/OspRef.h"
#include "engine/RenderSettings.h"
#include "engine/Scene.h"

namespace SilverLining {
class Atmosphere;
}

namespace engine {

class Background;

// Image operations run on a pass: none for passes nobody sees, tone mapping then denoising for
// shown ones. Tone mapping alone is there for completeness.
enum PostProcessMode : int32_t {
  PostProcess_None = 1,
  PostProcess_ToneMap = 2,
  PostProcess_ToneMapAndDenoise = 3,
};

class RaytraceImpl {
 public:
  RaytraceImpl();
  // The rendering thread must have ended (QuitRenderingLoop) before the engine goes.
  virtual ~RaytraceImpl();
  RaytraceImpl(const RaytraceImpl&) = delete;
  RaytraceImpl& operator=(const RaytraceImpl&) = delete;

  void Init();
  // The image library with all of its format plug-ins; once per process.
  static void InitFreeImage();
  static void QuitFreeImage();
  // Once the engines have gone, before the process exits: the sky thread finishes freeing the
  // closed windows' skies (their OpenGL contexts current) and ends, so that no sky work runs
  // while the process's static objects die. A later engine starts it again.
  static void FinishSkyThread();

  // ---- parameter setters (main thread; each under Lock_ChangeParams) ----
  void SetLightFactors(const LightFactors& factors);
  void SetPointLightRadius(float radius);
  void SetPhysicalLightDiameter(float diameter);
  void StartFastRendering();
  void EndFastRendering();
  void SetImageSize(uint32_t width, uint32_t height);
  // Host frame (inches, Z up, radians). Direction and up are stored normalised when non-zero.
  void SetCamera(const float position[3], const float direction[3], const float up[3], float fov,
                 const float target[3], bool dof, float apertureRadius, float focusDistance);
  void SetExposure(float value);
  void SetGamma(float value);
  void SetBackgroundType(BackgroundType type);
  void SetBackgroundSimulationType(BackgroundSimulationType type);
  // An unknown name queues the first listed background image instead.
  void SetBackgroundTexture(const std::wstring& name);
  void SetBackgroundOffset(int32_t degrees);
  void SetTerminationCriteria(TerminationCriteria criteria, int32_t value);
  void SetJulianDay(double julianDay);
  // Sun position from a civil date; the longitude, not the time zone, sets the zone of the
  // Julian day.
  void SetBackgroundSettings(float northAngle, float latitude, float longitude, int32_t year,
                             int32_t month, int32_t day, int32_t hour, int32_t minute,
                             int32_t second, float timeZone);
  void SetBackgroundSettings(const SunSettings& settings);
  // "perspective" or "panoramic"; the next pass re-sends every camera parameter.
  void ChangeCameraType(const std::wstring& type);
  // Restarts accumulation with the next pass, with everything queued so far. Answers the
  // request's serial, which every image published from that restart on carries.
  uint32_t RequestReset();

  // ---- queries (main thread, no lock) ----
  // The values last queued; the main thread is their only writer.
  const Camera& queuedCamera() const { return queued_.camera; }
  uint32_t imageWidth() const { return queued_.imageSize.width; }
  uint32_t imageHeight() const { return queued_.imageSize.height; }
  bool fastRendering() const { return queued_.fastRendering; }
  const LightFactors& lightFactors() const { return queued_.lights.factors; }
  float pointLightRadius() const { return queued_.lights.pointLightRadius; }
  float physicalLightDiameter() const { return queued_.lights.physicalLightDiameter; }
  float exposure() const { return queued_.tone.exposure; }
  float gamma() const { return queued_.tone.gamma; }
  int32_t backgroundType() const { return queued_.background.type; }
  int32_t backgroundSimulationType() const { return queued_.background.simulationType; }
  const std::wstring& backgroundTextureName() const { return queued_.background.textureName; }
  int32_t backgroundOffset() const { return queued_.background.offset; }
  const SunSettings& sunSettings() const { return queued_.background.sun; }
  int32_t terminationCriteria() const { return queued_.termination.criteria; }
  int32_t terminationValue() const { return queued_.termination.value; }
  // What the rendering thread applied last; read it on that thread or under Lock_ChangeParams.
  const RenderSettings& appliedSettings() const { return applied_.Values(); }
  // The file names of the background images, as InitBackground finds them in the resources.
  const std::vector<std::wstring>& backgroundTextureNames() const;
  // The sky presets the background sheet lists, by key; filled when the sky starts.
  const std::map<BackgroundSimulationType, BackgroundSimulationParam>& backgroundSimulationParams() const;
  // The size of a sky cube face the sky draws.
  int32_t skyFaceWidth() const;
  int32_t skyFaceHeight() const;
  // The path tracer's environment light ("hdri"), sun light ("distant") and the environment
  // map's texture (none before the first background update).
  OSPLight environmentLight() const;
  OSPLight sunLight() const;
  OSPTexture backgroundTexture() const;

  // The model; the main thread builds it only while the rendering thread is not running or
  // has acknowledged a pause (IsPausing).
  Scene& scene() { return scene_; }
  const Scene& scene() const { return scene_; }
  double GetJulianDay() const;
  SunSettings GetBackgroundSettings() const;
  Eigen::Quaternionf GetQueuedCameraOrientation() const;
  int32_t GetBackgroundTextureIndex(const std::wstring& name) const;
  // 0.4 x the strongest channel of the sky's sun or moon colour.
  float GetSunLightIntensity();
  // x from the left edge, y from the bottom edge, both 0 to 1. Under Lock_ChangeParams.
  bool Pick(float x, float y, PickResult& result);

  // Another list of background images than the resources' (tools, and tests that need no
  // image folder). Main thread, before the names are used.
  void SetBackgroundTextureNames(std::vector<std::wstring> names);
  // Smaller sky faces than 2048 x 2048 draw quickly (tools and tests). Before the sky starts.
  void SetSkyFaceSize(int32_t width, int32_t height);
  // The sky and background part (the engine's own type: for its tests and tools).
  Background& background() { return *background_; }
  const Background& background() const { return *background_; }

  // ---- scene building (main thread, before the rendering starts or while paused) ----
  void AppendMaterial(int32_t index, const char* name, const float color1[3], const float color2[3],
                      const float color3[3], float diffuse, float spareValue, float reflection,
                      int32_t glossiness, float refractionIndex, int32_t spareCount, float opacity,
                      bool hasTexture, const char* texturePath, float reliefStrength,
                      float luminance, bool spareFlag, const char* materialType,
                      uint64_t materialId);
  void AppendOmniLight(const float color[3], const float position[3]);
  void AppendSpotLight(const float color[3], const float position[3], const float direction[3],
                       float innerConeAngle, float outerConeAngle);
  void AppendDirectionalLight(const float color[3], const float direction[3]);
  int32_t StartMesh(const float objToWorld[16], uint64_t rootInstanceId);
  void AppendFaces(int32_t vertexCount, const float* vertices, int32_t faceCount,
                   const uint32_t* faces);
  void EndMesh();
  bool IsCached(uint64_t rootInstanceId) const;
  void InstanciateMesh(uint64_t rootInstanceId);
  void InstanciateMesh(int32_t meshIndex, const float objToWorld[16], uint64_t rootInstanceId);
  int32_t StartBillboard(const float objToWorld[16]);
  void EndBillboard(const float origin[3], const float direction[3]);
  void InstanciateBillboard(int32_t billboardIndex, const float objToWorld[16]);

  // Starts the sky kit (its OpenGL context, atmosphere and sky thread's updater) on a thread
  // of its own while the model is still arriving; PrepareRendering then only waits for what is
  // left of it. Nothing reads the sky's fields before PrepareRendering.
  void StartBackgroundAhead();
  // Bounds, path-tracer scene, and (unless a reload) the sky.
  void PrepareRendering(bool isReload);

  // ---- rendering thread control (main thread) ----
  void StartRenderingLoop();
  void QuitRenderingLoop();
  void PauseRendering();
  bool IsPausing() const;
  void ResumeRendering();
  // The accumulation starts over (and its progress reports 0); no lock held.
  void ResetRendering();

  // ---- published image ----
  // Caller holds Lock_ColorBuffer and copies before releasing it.
  PublishedImage GetImage() const;
  // The published image and the copy kept for automatic termination.
  FramePublisher& publisher() { return publisher_; }

  // ---- rendering reports and their settings (main thread, before StartRenderingLoop) ----
  // The reports the rendering thread makes; the renderer bridge sets them.
  void SetCallbacks(const RenderCallbacks& callbacks) { callbacks_ = callbacks; }
  const RenderCallbacks& callbacks() const { return callbacks_; }
  // The first frame, and the first of each new sky or background image, comes as a first look,
  // passes at a third of the size shown at once, until the accumulation can begin under the sky
  // it will end with.
  void SetFirstLook(bool on) { firstLook_ = on; }
  // Which image operations shown passes run (PostProcessMode); the next pass attaches them.
  void SetPostProcessMode(int32_t mode) { postProcessMode_ = mode; }

  // ---- rendering state (any thread, no lock) ----
  // Passes since the last restart; exact on the rendering thread (in its reports).
  int32_t sampleCount() const { return sampleCount_; }
  // The termination's share done, 0 to 1, for display.
  float progress() const { return progress_.load(); }
  // Counts the reset requests; published images carry the count of the request they follow.
  uint32_t resetSerial() const { return resetSerial_; }
  // Joinable from StartRenderingLoop until QuitRenderingLoop.
  const std::thread& renderThread() const { return renderThread_; }

  // ---- the path tracer's objects (for inspection) ----
  OSPCamera camera() const { return camera_.get(); }
  // None before the first pass.
  OSPFrameBuffer frameBuffer() const { return frameBuffer_.get(); }
  OSPRenderer renderer() const { return renderer_.get(); }
  OSPImageOperation toneMapper() const { return toneMapper_.get(); }
  OSPImageOperation denoiser() const { return denoiser_.get(); }

  // ---- rendering thread ----
  // 0 nothing changed, 1 only exposure or gamma changed, 2 accumulation must restart.
  // `texturesArrived`: textures were given to their materials since the last update (done
  // before the lock is taken: converting a large texture takes seconds). The whole update at
  // once, under the caller's Lock_ChangeParams; the rendering loop lets go of the lock while the
  // heavy part is prepared.
  int32_t UpdateParams(bool texturesArrived = false);
  // Tests: called on the rendering thread as an update begins to prepare a new size,
  // background or lights, without Lock_ChangeParams. Set before the rendering starts.
  void SetPreparationHook(std::function<void()> hook) { preparationHook_ = std::move(hook); }
  // Sets the progress and reports it.
  void ReportProgress(float fraction);
  // The share of the time or sample criterion done; none for the automatic one.
  std::optional<float> CountedProgress() const;
  // Reports CountedProgress when there is one.
  void ReportCountedProgress();
  void DoRendering();
  // One pass with the parameters applied before it; false when the thread is to end.
  bool RenderPass();
  bool NeedMoreSampling();
  void SwitchPostProcess();
  // The frame buffer's colour as the published 8-bit image.
  std::unique_ptr<uint8_t[]> GetColorBuffer(OSPFrameBuffer buffer, uint32_t width, uint32_t height);

  // ---- sky and background, done by the background part (rendering thread, whose parameter
  // update calls them without Lock_ChangeParams, unless noted) ----
  void InitBackground();     // main thread, once, from PrepareRendering
  void DestroyBackground();  // from the destructor, after the thread has ended
  void CreateSimulationBackgroundTexture();
  void UpdateBackground();
  void SetupClouds();
  void CreateCloudLayer(int type, SilverLining::Atmosphere* atmosphere, double baseAltitude,
                        double thickness, double length, double width, double density,
                        bool infinite);
  void UpdateBackgroundTime();
  void RenderElement(int face, float pitch, float yaw);
  std::unique_ptr<float[]> CreateBackgroundPanoramicImage();
  void SetDefaultBackgroundParams();
  void InitOpenGL();
  void DestroyOpenGL();
  void UpdateNaturalLight();
  // Colour of the sky cube in a host-frame direction.
  Eigen::Vector3f GetBackgroundColor(const Eigen::Vector3f& direction, bool rgbOrder);
  void GetBackgroundColor(std::vector<Eigen::Vector3f>& colors);
  void LoadBackgroundTexture();
  void ApplyOffsetToTexture();
  void UpdateOsprayBackgroundTexture();


 private:
  OspRef camera_;
  OspRef frameBuffer_;
  OspRef renderer_;
  OspRef toneMapper_;
  OspRef denoiser_;
  int32_t publishInterval_ = 10;
  bool firstLook_ = false;
  RenderCallbacks callbacks_;

  int32_t postProcessMode_ = PostProcess_ToneMapAndDenoise;
  int32_t appliedPostProcessMode_ = PostProcess_None;  // 0 after a restart: attach again
  // A restart is requested by setting resetRequested_ to the inverse of resetApplied_.
  uint8_t resetRequested_ = 1;
  uint8_t resetApplied_ = 0;
  // Counts the reset requests; the applied copy is stamped on every published image.
  uint32_t resetSerial_ = 0;
  uint32_t appliedResetSerial_ = 0;
  std::thread renderThread_;
  std::atomic<bool> quitRequested_{false};
  int32_t sampleCount_ = 0;  // passes since the last restart
  std::vector<float> differenceHistory_;
  enum class FinishState : int32_t { Rendering, Reported, RetonedAfterReport };
  FinishState finishState_ = FinishState::Rendering;
  int64_t startTime_ = 0;    // steady-clock nanoseconds of the last restart
  bool lastPass_ = false;
  // Written by the rendering thread, read by the interface for display.
  std::atomic<float> progress_{0.0f};
  FramePublisher publisher_;
  // Written under Lock_PauseState.
  enum class PauseState : int32_t { Running, Requested, Paused };
  std::atomic<PauseState> pauseState_{PauseState::Running};

  Scene scene_;
  RenderSettings queued_;
  AppliedSettings applied_;
  // The sky and background image, the environment map and the two lights that show it.
  std::unique_ptr<Background> background_;

  // Parameter update, in three steps. Under Lock_ChangeParams, what is queued is copied and
  // compared with the applied settings; without it, the heavy part is prepared from the copy:
  // a frame buffer of a new size, the environment (a sky the sky thread drew, an image loaded,
  // the map and its lights committed) and the light factors on every light and emitting
  // material; under the lock again, the prepared frame buffer is swapped in, the camera is
  // applied and the copy becomes the applied settings. What was queued meanwhile is taken then
  // too when it is cheap (a camera move, exposure, the termination); when something queued
  // meanwhile needs preparing, the pass renders the copy and the next update takes the rest,
  // so a pass renders settings that were all queued at once, never a later change without an
  // earlier one. Only this thread commits the objects, and it renders nothing in between.
  struct ParamsUpdate {
    RenderSettings settings;  // the queued settings as the update began
    SettingsGroups changed;   // the groups that differed from the applied ones then
    bool backgroundStale = false;
    uint8_t resetRequested = 0;
    uint32_t resetSerial = 0;
    OspRef frameBuffer;  // made for a new size; after the swap, the one it replaced
  };
  ParamsUpdate update_;  // rendering thread
  std::function<void()> preparationHook_;
  void BeginParamsUpdate();
  void PrepareParamsUpdate(bool texturesArrived);
  int32_t FinishParamsUpdate();
  void ApplyCamera(const RenderSettings& settings);
  void ApplyLights(const LightSettings& lights);
  // Writes one queued value whole under Lock_ChangeParams, so the rendering thread never
  // applies half of a change, and wakes that thread if it has finished.
  template <typename T, typename V>
  void Queue(T& queued, const V& value);
  // Rendering loop: false when asked to quit while paused.
  bool WaitWhilePaused();
  // Waits until woken (quit, pause, resume) or `seconds` have passed.
  void WaitForWake(double seconds);
  // Waits until woken: something was queued, a sky arrived, or quit, pause or resume.
  void WaitForWork();
  void Wake();
  // What a pass's step under Lock_ChangeParams leaves for after it: the memory a restart
  // withdrew (the published image, the comparison copy, the first look's frame buffer) and the
  // reports it decided (the progress back at 0, then a navigating pass's share done).
  // Freed and made once the lock that every engine's setters share is let go, in the order
  // they were decided, so that no setter waits for a free or for a report's copy of the image.
  struct PassAftermath {
    FramePublisher::Withdrawn withdrawn;
    OspRef firstLookBuffer;
    bool progressReset = false;
    std::optional<float> progress;  // after the reset, when a pass reports both
  };
  void Complete(PassAftermath& after);
  // Under Lock_ChangeParams: the accumulation starts over.
  void RestartAccumulation(PassAftermath& after);
  // Without the lock, once enough samples are there: reports the finish, once.
  void ReportFinished();
  bool NeedMoreAutomaticSampling();
  void PublishColorBuffer(OSPFrameBuffer buffer, uint32_t width, uint32_t height);

  // What a pass renders with, taken under Lock_ChangeParams: the main thread may replace these
  // objects while the pass renders.
  struct PassObjects {
    OspRef renderer;
    OspRef camera;
    OspRef world;
  };
  PassObjects CurrentPassObjects() const { return {renderer_, camera_, scene_.world}; }
  // Renders one pass into `buffer`, jittered by the Halton point `jitterIndex`; false when a
  // quit came meanwhile.
  bool TracePass(OSPFrameBuffer buffer, const PassObjects& objects, int32_t jitterIndex, uint32_t width,
                 uint32_t height);
  // First look (FirstLook.cpp): whether the next pass is one, ending it when not.
  bool FirstLookGoesOn(bool restarted, PassAftermath& after);
  bool RenderFirstLookPass(const PassObjects& objects);
  void EndFirstLook(PassAftermath& after);

  // The rendering thread sleeps on this between passes it has no work for; the main thread
  // and the sky thread wake it when they have something for it.
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool wakeRequested_ = false;  // under wakeMutex_; cleared by the thread it woke
  // The pass in flight, so that a quit can cancel it at once. Under passMutex_.
  std::mutex passMutex_;
  OSPFuture passInFlight_ = nullptr;
  // Rendering thread: the first look's own frame buffer and its passes since the last restart.
  bool firstLookActive_ = false;
  OspRef firstLookBuffer_;
  int32_t firstLookPasses_ = 0;
  bool accumulationBegun_ = false;  // once a first look has ended: later ones replace its report
  // The sky kit's start begun by StartBackgroundAhead, until PrepareRendering takes it.
  std::future<void> backgroundAhead_;
};

}  // namespace engine
