// A process whose only window closes while its full sky is being drawn, and which then exits
// at once, as the application does when its last window closes. The exit status says whether
// sky work ran once the process had begun to destroy its static objects: 0 no, 3 yes.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "sky/SkyThread.h"

namespace {

std::atomic<bool> staticsDying{false};
void MarkStaticsDying() { staticsDying = true; }

void IgnoreFinish(void*, bool) {}
void IgnoreProgress(void*, float) {}
void IgnoreMessage(void*, const wchar_t*) {}

}  // namespace

int main() {
  using namespace engine;
  auto window = std::make_unique<RaytraceImpl>();
  window->SetCallbacks({IgnoreFinish, nullptr, IgnoreProgress, nullptr, IgnoreMessage, nullptr});
  window->SetImageSize(32, 24);
  window->SetBackgroundSimulationType(BackgroundSimulation_Cloudy2);
  window->PrepareRendering(false);
  window->StartRenderingLoop();
  // Once the quick look is shown, the full sky is being drawn.
  for (bool shown = false; !shown;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ChangeParamsGuard guard;
    shown = window->backgroundTexture() != nullptr;
  }
  // Registered now, as the graphics library registers what it makes at the sky thread's first
  // drawings: destroyed before the sky thread's own static object is.
  std::atexit(MarkStaticsDying);
  // Sky work still to come when the window has closed, as freeing its sky is.
  SkyThread::Instance().Post([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (staticsDying) _exit(3);
  });
  window->QuitRenderingLoop();
  window.reset();
  RaytraceImpl::FinishSkyThread();
  return 0;
}
