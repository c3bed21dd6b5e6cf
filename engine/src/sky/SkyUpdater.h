// Makes an engine's simulated sky on the sky thread, so that the rendering thread never waits
// for a sky drawing and closing a window never waits for one either.
//
// Each request draws the sky straight into an equirectangular panorama on the GPU side. A
// request may ask for a quick look first: a small panorama, drawn in a few milliseconds, that
// the window shows until the full one is ready (a window's first frame, and skies that follow a
// dragged clock). A newer request abandons an older one between bands of its drawing; the
// rendering thread takes only the panoramas of the newest request. Once a full sky is out, the
// idle sky thread seeds the clouds of every preset, so that choosing another preset costs
// little more than its drawing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/EngineTypes.h"
#include "sky/SkyConditions.h"

class OpenGLDevice;
namespace SilverLining {
class Atmosphere;
}

namespace engine {

// A finished panorama: four floats per pixel, bottom row (straight down) first, in the path
// tracer's units, with the sun or moon of the same moment.
struct SkyPanorama {
  std::shared_ptr<float[]> pixels;
  int32_t width = 0;
  int32_t height = 0;
  SkyLight light;
  bool full = false;  // false for the quick look
};

class SkyUpdater : public std::enable_shared_from_this<SkyUpdater> {
 public:
  // Sizes of the full panorama and of the quick look.
  static constexpr int32_t kWidth = 4096, kHeight = 2048;
  static constexpr int32_t kQuickWidth = 512, kQuickHeight = 256;

  // Borrows the engine's atmosphere and device; both must outlive the updater's work, which
  // Retire arranges.
  SkyUpdater(SilverLining::Atmosphere* atmosphere, OpenGLDevice* device);

  // Makes the first full-size buffer on the sky thread and pages it in until the first request
  // comes, so that the full sky pays less for its page faults and the quick look none. (The kit's programs are built at the first drawing: building them
  // ahead on this thread could leave it compiling while the process exits, under the feet of
  // the shader compiler's own exit handlers.)
  void Prepare();
  // A sky for this preset and moment, with a quick look first when asked.
  void Request(int32_t preset, const SunSettings& sun, bool quickFirst);
  // Stops whatever is being drawn; nothing drawn afterwards is handed out.
  void Cancel();
  // The newest panorama of the newest request not taken yet.
  std::optional<SkyPanorama> Take();
  // True while the newest request's full panorama has neither been taken nor failed to draw:
  // until then a rendering must not count as finished, or it would finish under the old sky.
  // Rendering thread only.
  bool AwaitingFullSky() const;
  // True when the newest request's drawing failed: nothing more comes for it.
  bool DrawingFailed() const;
  // Once per failed request, when the newest one's drawing failed: the sun or moon of the
  // moment it asked for, which a background standing in for its sky takes. Rendering thread
  // only.
  std::optional<SkyLight> TakeFailure();
  // Waits until Take has something, until the newest request's drawing fails, or until `stop`
  // answers true (asked every few milliseconds); true when a panorama is ready.
  bool WaitForPanorama(const std::function<bool()>& stop);
  // Called on the sky thread when a panorama is ready or a drawing failed, so that a rendering
  // thread waiting for its sky wakes; never called once Retire has returned.
  void SetOnReady(std::function<void()> onReady);

  // The engine goes: its atmosphere and device go to the sky thread, which frees them once
  // any drawing with them has stopped. Returns at once.
  static void Retire(std::shared_ptr<SkyUpdater> updater, SilverLining::Atmosphere* atmosphere,
                     OpenGLDevice* device);

 private:
  struct Order {
    int32_t preset;
    SunSettings sun;
    bool quickFirst;
  };
  void Draw(const Order& order, uint64_t id);
  // Draws and hands out one panorama; false when abandoned.
  bool DrawPanorama(int32_t width, int32_t height, float northAngle, uint64_t id, const SkyLight& light,
                    const std::function<bool()>& keepGoing);
  // Once a full sky is out: every preset's clouds seeded on the idle sky thread, one preset a
  // job, so that a later preset change seeds none.
  void PrepareCloudsAhead(uint64_t id);
  void PrepareClouds(int32_t preset, uint64_t id);
  void Deliver(SkyPanorama panorama, uint64_t id);
  void Fail(uint64_t id, const SkyLight& light);
  std::shared_ptr<float[]> FreeBuffer(int32_t width, int32_t height);
  bool Abandoned(uint64_t id) const { return latest_.load() != id; }

  SilverLining::Atmosphere* atmosphere_;
  OpenGLDevice* device_;
  std::atomic<uint64_t> latest_{0};  // id of the newest request; 0 after a cancel
  uint64_t lastId_ = 0;              // rendering thread only
  uint64_t fullTakenId_ = 0;         // rendering thread only: the request whose full sky was taken
  std::atomic<uint64_t> failedId_{0};  // a request whose drawing failed on the sky thread
  uint64_t failureTakenId_ = 0;        // rendering thread only: the failed request TakeFailure gave

  // Sky thread only.
  int32_t kitPreset_ = -1;  // the preset whose clouds the kit holds
  bool cloudsAhead_ = false;  // every preset's clouds prepared
  std::vector<std::shared_ptr<float[]>> buffers_;

  std::mutex readyMutex_;
  std::condition_variable readyChanged_;
  std::optional<SkyPanorama> ready_;
  uint64_t readyId_ = 0;
  SkyLight failedLight_;  // under readyMutex_: the light of the request failedId_ names
  std::function<void()> onReady_;  // under readyMutex_
};

}  // namespace engine
