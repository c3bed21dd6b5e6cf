// Creation and destruction of an engine, the process-wide path tracer it shares with the other
// engines, and the preparation of a model for rendering.
#include <FreeImage.h>
#include <malloc.h>

#include <future>
#include <mutex>

#include "engine/RaytraceImpl.h"
#include "platform/SystemLog.h"
#include "sky/Background.h"

namespace engine {

namespace {

// The path tracer is one library per process: the first engine starts it, the last one shuts
// it down. Engines are made and destroyed on the main thread, but the count is guarded anyway
// so that a test or tool creating engines elsewhere cannot start the library twice.
std::mutex engineCountMutex;
int engineCount = 0;

// A preparation allocates tens of megabytes on every worker thread (converted meshes, the
// path tracer's arrays, Embree's BVHs). glibc grows a thread's heap a page or two at a time,
// each step a system call that stops the other threads' page faults; a heap that starts with
// room for a preparation's share grows without them. The room is address space: only pages
// written are memory.
constexpr int kThreadHeapRoom = 32 << 20;

void StartPathTracerForFirstEngine() {
  std::lock_guard<std::mutex> lock(engineCountMutex);
  if (engineCount++ > 0) return;
  static std::once_flag heapRoomSet;
  std::call_once(heapRoomSet, [] { mallopt(M_TOP_PAD, kThreadHeapRoom); });
  // Without arguments the library makes and selects its default device itself.
  ospInit();
}

void ShutDownPathTracerAfterLastEngine() {
  std::lock_guard<std::mutex> lock(engineCountMutex);
  if (--engineCount == 0) ospShutdown();
}

}  // namespace

RaytraceImpl::RaytraceImpl()
    : background_(std::make_unique<Background>(queued_, scene_, [this] { Wake(); }, quitRequested_)) {
  StartPathTracerForFirstEngine();
  Init();
  // A texture decoded after the rendering finished must still get into the picture.
  scene_.textures.setArrivalHandler([this] { Wake(); });
}

void RaytraceImpl::Init() {
  scene_.Clear();

  renderer_.reset(ospNewRenderer("pathtracer"));
  ospSetInt(renderer_, "lightSamples", 5);
  ospSetInt(renderer_, "roulettePathLength", 5);
  ospSetUInt(renderer_, "pixelFilter", 0);
  ospSetVec4f(renderer_, "backgroundColor", 0.0f, 0.0f, 0.0f, 1.0f);
  ospSetFloat(renderer_, "mipMapBias", -1.0f);
  ospCommit(renderer_);

  toneMapper_.reset(ospNewImageOperation("tonemapper"));
  ospSetFloat(toneMapper_, "exposure", 1.0f);
  ospSetFloat(toneMapper_, "contrast", 1.1759f);
  ospSetFloat(toneMapper_, "shoulder", 0.9746f);
  ospSetFloat(toneMapper_, "midIn", 0.18f);
  ospSetFloat(toneMapper_, "midOut", 0.18f);
  ospSetFloat(toneMapper_, "hdrMax", 6.3704f);
  ospSetBool(toneMapper_, "acesColor", false);
  ospCommit(toneMapper_);

  ospLoadModule("denoiser");
  denoiser_.reset(ospNewImageOperation("denoiser"));
  ospCommit(denoiser_);

  // Left uncommitted: the first parameter update sends every camera parameter.
  camera_.reset(ospNewCamera("perspective"));

  background_->MakeLights();

  callbacks_ = {};
}

RaytraceImpl::~RaytraceImpl() {
  // The sky kit's start writes into this engine until it is done.
  if (backgroundAhead_.valid()) backgroundAhead_.wait();
  // A thread still running would render with objects released below.
  QuitRenderingLoop();

  scene_.Clear();
  camera_.reset();
  background_->ReleaseTracerObjects();
  toneMapper_.reset();
  denoiser_.reset();
  frameBuffer_.reset();
  firstLookBuffer_.reset();
  renderer_.reset();
  ShutDownPathTracerAfterLastEngine();

  DestroyBackground();
}

void RaytraceImpl::InitFreeImage() { FreeImage_Initialise(FALSE); }

void RaytraceImpl::QuitFreeImage() {
  // The engines are gone by now, and with them the reason to finish any decode still running.
  TextureCache::finishAllDecodes();
  FreeImage_DeInitialise();
}

void RaytraceImpl::StartBackgroundAhead() {
  if (backgroundAhead_.valid() || background_->Started()) return;
  backgroundAhead_ = std::async(std::launch::async, [this] { InitBackground(); });
}

void RaytraceImpl::PrepareRendering(bool isReload) {
  // The first preparation handed the model's lists over to the path tracer: another one would
  // find them empty and export an empty model. A reload clears the model before it is sent anew.
  if (scene_.world) {
    platform::systemLog("Ignored a second preparation of the model: only a reload prepares it again.");
    return;
  }
  // Whatever the sky kit's start sets must be there before the scene and the window read it;
  // a failure there is this call's failure, as when it starts here.
  const bool startedAhead = backgroundAhead_.valid();
  if (startedAhead) backgroundAhead_.get();
  scene_.InitScene({renderer_, background_->environmentLight(), background_->sunLight()});
  if (!isReload && !startedAhead) InitBackground();
}

}  // namespace engine
