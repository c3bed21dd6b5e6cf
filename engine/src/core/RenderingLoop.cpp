// The rendering thread: one path-tracer pass after another into the accumulating frame
// buffer, applying queued parameters before each pass, publishing selected passes, and
// stopping when the termination criterion is met. It reaches the interface only through the
// three callbacks.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <iterator>
#include <new>
#include <optional>

#include "engine/Halton.h"
#include "engine/Locks.h"
#include "engine/RaytraceImpl.h"
#include "core/SteadyClock.h"
#include "sky/Background.h"

namespace engine {

namespace {

// Target ratio of successive image differences, by automatic level 0 (quickest) to 3 (finest).
constexpr double AutoTerminationTargetRatio[4] = {0.5, 0.7, 0.8, 0.9};

constexpr double kOutOfMemoryRetrySeconds = 1.0;

// Status texts are short; a fixed buffer keeps formatting off the heap.
using StatusText = wchar_t[128];

}  // namespace

void RaytraceImpl::StartRenderingLoop() {
  // One rendering thread per engine: a second start while it runs changes nothing. After a
  // quit the loop may be started again.
  if (renderThread.joinable()) return;
  quitRequested = false;
  renderThread = std::thread(&RaytraceImpl::DoRendering, this);
}

void RaytraceImpl::QuitRenderingLoop() {
  quitRequested = true;
  {
    // Closing a window must not wait for a long pass to complete.
    std::lock_guard lock(passMutex_);
    if (passInFlight_) ospCancel(passInFlight_);
  }
  Wake();
  if (renderThread.joinable()) renderThread.join();
}

void RaytraceImpl::PauseRendering() {
  {
    PauseStateGuard guard;
    // Already paused stays paused, so IsPausing never flickers to false.
    if (pauseState == PauseState::Running) pauseState = PauseState::Requested;
  }
  Wake();
}

bool RaytraceImpl::IsPausing() const {
  // Without a rendering thread nothing renders, so the model may be rebuilt just the same.
  return !renderThread.joinable() || pauseState.load() == PauseState::Paused;
}

void RaytraceImpl::Wake() {
  {
    // Set under the lock, so that a change made just before cannot slip between the sleeper's
    // check and its wait.
    std::lock_guard lock(wakeMutex_);
    wakeRequested_ = true;
  }
  wake_.notify_all();
}

void RaytraceImpl::WaitForWork() {
  std::unique_lock lock(wakeMutex_);
  wake_.wait(lock, [this] { return wakeRequested_ || quitRequested.load(); });
  wakeRequested_ = false;
}

void RaytraceImpl::WaitForWake(double seconds) {
  std::unique_lock lock(wakeMutex_);
  wake_.wait_for(lock, std::chrono::duration<double>(seconds));
}

void RaytraceImpl::ResumeRendering() {
  {
    // Queued rather than done here, so it is safe in any state of the thread: the next pass
    // restarts accumulation and re-applies the light factors and emissive materials to the
    // rebuilt scene.
    ChangeParamsGuard guard;
    resetRequested = static_cast<uint8_t>(resetApplied ^ 1);
    applied_.Invalidate(SettingsGroup::Lights);
  }
  {
    PauseStateGuard guard;
    pauseState = PauseState::Running;
  }
  Wake();
}

void RaytraceImpl::ResetRendering() {
  if (frameBuffer) ospResetAccumulation(frameBuffer);
  sampleCount = 0;
  publisher.Withdraw();
  differenceHistory.clear();
  finishState = FinishState::Rendering;
  startTime = SteadyNowNs();
  lastPass = false;
  // Forces the next pass to attach its image operations again.
  appliedPostProcessMode = 0;
  progress = 0.0f;
}

bool RaytraceImpl::WaitWhilePaused() {
  Lock_PauseState();
  while (pauseState != PauseState::Running) {
    // Acknowledged: from here on this thread touches nothing of the scene.
    pauseState = PauseState::Paused;
    Unlock_PauseState();
    {
      // The main thread is rebuilding the scene; sleep until it resumes or quits.
      std::unique_lock lock(wakeMutex_);
      wake_.wait(lock, [this] { return quitRequested.load() || pauseState.load() == PauseState::Running; });
    }
    if (quitRequested) return false;
    Lock_PauseState();
  }
  Unlock_PauseState();
  return true;
}

void RaytraceImpl::ReportFinished() {
  StatusText text;
  if (finishState == FinishState::Rendering) {
    const double seconds = static_cast<double>(SteadyNowNs() - startTime) / 1e9;
    std::swprintf(text, std::size(text), L"Rendering finished. Samples=%d Time=%.2fs", sampleCount,
                  seconds);
  } else if (finishState == FinishState::RetonedAfterReport) {
    std::swprintf(text, std::size(text), L"Rendering finished.");
  } else {
    return;
  }
  if (finishCallback) finishCallback(finishContext, true);
  if (messageCallback) messageCallback(messageContext, text);
  finishState = FinishState::Reported;
}

void RaytraceImpl::DoRendering() {
  ResetRendering();
  firstLookActive_ = firstLook;
  background_->SetQuickLookForEveryChange(firstLook);
  bool outOfMemory = false;
  for (;;) {
    if (!WaitWhilePaused()) return;
    try {
      if (!RenderPass()) return;
      outOfMemory = false;
    } catch (const std::bad_alloc&) {
      // Memory ran out for this window's frame buffer, sky or pass: the window says so, and
      // the thread tries again now and then (a smaller window, or memory freed elsewhere),
      // instead of ending the process.
      if (!outOfMemory && messageCallback)
        messageCallback(messageContext, L"Rendering stopped: not enough memory. A smaller window may help.");
      outOfMemory = true;
      if (quitRequested) return;
      WaitForWake(kOutOfMemoryRetrySeconds);
    }
  }
}

bool RaytraceImpl::RenderPass() {
  {
    std::optional<ChangeParamsGuard> params(std::in_place);
    const int32_t change = UpdateParams();
    if (change == 2) {
      ResetRendering();
    } else if (change == 1) {
      if (finishState == FinishState::Reported) finishState = FinishState::RetonedAfterReport;
    }
    if (firstLookActive_ && FirstLookGoesOn(change == 2)) {
      const PassObjects objects = CurrentPassObjects();
      params.reset();
      return RenderFirstLookPass(objects);
    }
    if (change == 0 && !appliedSettings().fastRendering && !NeedMoreSampling()) {
      // Enough samples. If they are of a sky being replaced, the new one's arrival restarts
      // the accumulation: no report of a picture the user did not ask for.
      if (!background_->AwaitingFullSky()) ReportFinished();
      params.reset();
      if (quitRequested) return false;
      WaitForWork();
      return true;
    }

    const int32_t previousCount = sampleCount;
    sampleCount = previousCount + 1;
    bool show = true;
    if (!appliedSettings().fastRendering && previousCount != 0 && !lastPass)
      show = change == 1 || (publishInterval > 0 && sampleCount % publishInterval == 0);
    postProcessMode = show ? PostProcess_ToneMapAndDenoise : PostProcess_None;
    const OspRef passFrameBuffer = frameBuffer;
    const PassObjects objects = CurrentPassObjects();
    const ImageSize size = appliedSettings().imageSize;
    params.reset();

    SwitchPostProcess();
    if (!TracePass(passFrameBuffer, objects, sampleCount, size.width, size.height)) return false;

    if (show) {
      PublishColorBuffer(passFrameBuffer, size.width, size.height);
      if (finishCallback) finishCallback(finishContext, false);
    }
    StatusText text;
    std::swprintf(text, std::size(text), L"Rendering in progress: %d samples.", sampleCount);
    if (messageCallback) messageCallback(messageContext, text);
  }
  return true;
}

bool RaytraceImpl::TracePass(OSPFrameBuffer buffer, const PassObjects& objects, int32_t jitterIndex,
                             uint32_t width, uint32_t height) {
  const auto [hx, hy] = halton2D(jitterIndex);
  const float jx = (hx - 0.5f) / static_cast<float>(width);
  const float jy = (hy - 0.5f) / static_cast<float>(height);
  ospSetVec2f(objects.camera, "imageStart", jx, jy);
  ospSetVec2f(objects.camera, "imageEnd", jx + 1.0f, jy + 1.0f);
  ospCommit(objects.camera);

  OSPFuture pass = ospRenderFrame(buffer, objects.renderer, objects.camera, objects.world);
  {
    std::lock_guard lock(passMutex_);
    passInFlight_ = pass;
    // A quit that came before the pass was in flight found nothing to cancel.
    if (quitRequested) ospCancel(pass);
  }
  std::exception_ptr failed;
  try {
    ospWait(pass, OSP_TASK_FINISHED);
  } catch (const std::bad_alloc&) {
    failed = std::current_exception();
  }
  {
    std::lock_guard lock(passMutex_);
    passInFlight_ = nullptr;
  }
  ospRelease(pass);
  if (failed) std::rethrow_exception(failed);
  return !quitRequested;
}

bool RaytraceImpl::NeedMoreSampling() {
  const int32_t value = appliedSettings().termination.value;
  switch (appliedSettings().termination.criteria) {
    case TerminationCriteria_Time: {
      const double seconds = static_cast<double>(SteadyNowNs() - startTime) / 1e9;
      const bool wasLastPass = lastPass;
      // One more pass, the last and always shown, follows the moment the time is reached.
      if (!wasLastPass && seconds >= value) lastPass = true;
      ReportProgress(value > 0 ? static_cast<float>(seconds / value) : 1.0f);
      return !wasLastPass;
    }
    case TerminationCriteria_Samples: {
      if (sampleCount == value - 1) lastPass = true;
      ReportProgress(value > 0 ? static_cast<float>(sampleCount) / static_cast<float>(value)
                               : 1.0f);
      return sampleCount < value;
    }
    case TerminationCriteria_Automatic:
      return NeedMoreAutomaticSampling();
    default:
      return false;
  }
}

bool RaytraceImpl::NeedMoreAutomaticSampling() {
  // A level outside the table means the nearest level the table has.
  const int32_t level = std::clamp(appliedSettings().termination.value, 0, 3);
  const auto target = static_cast<float>(AutoTerminationTargetRatio[level]);

  if (differenceHistory.size() >= 2) {
    const float ratio = differenceHistory.back() / differenceHistory[differenceHistory.size() - 2];
    ReportProgress(ratio / target);
    // Identical measurements of 0 give NaN: the image no longer changes, so it is done.
    if (ratio >= target || std::isnan(ratio)) return false;
  }

  bool needMore = true;
  const bool measured =
      sampleCount > 0 && publishInterval > 0 && sampleCount % publishInterval == 0;
  if (measured) {
    differenceHistory.push_back(publisher.MeanChannelDifference());
    const size_t count = differenceHistory.size();
    const float ratio =
        count >= 2 ? differenceHistory[count - 1] / differenceHistory[count - 2] : 0.0f;
    needMore = ratio < target;
    ReportProgress(ratio / target);
  }
  if (sampleCount == 1 || measured) publisher.KeepForComparison();
  return needMore;
}

void RaytraceImpl::ReportProgress(float fraction) {
  progress = fraction;
  if (progressCallback) progressCallback(progressContext, fraction);
}

}  // namespace engine
