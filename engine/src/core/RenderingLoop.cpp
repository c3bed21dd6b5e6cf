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
  if (renderThread_.joinable()) return;
  quitRequested_ = false;
  renderThread_ = std::thread(&RaytraceImpl::DoRendering, this);
}

void RaytraceImpl::QuitRenderingLoop() {
  quitRequested_ = true;
  {
    // Closing a window must not wait for a long pass to complete.
    std::lock_guard lock(passMutex_);
    if (passInFlight_) ospCancel(passInFlight_);
  }
  Wake();
  if (renderThread_.joinable()) renderThread_.join();
}

void RaytraceImpl::PauseRendering() {
  {
    PauseStateGuard guard;
    // Already paused stays paused, so IsPausing never flickers to false.
    if (pauseState_ == PauseState::Running) pauseState_ = PauseState::Requested;
  }
  Wake();
}

bool RaytraceImpl::IsPausing() const {
  // Without a rendering thread nothing renders, so the model may be rebuilt just the same.
  return !renderThread_.joinable() || pauseState_.load() == PauseState::Paused;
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
  wake_.wait(lock, [this] { return wakeRequested_ || quitRequested_.load(); });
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
    resetRequested_ = static_cast<uint8_t>(resetApplied_ ^ 1);
    applied_.Invalidate(SettingsGroup::Lights);
  }
  {
    PauseStateGuard guard;
    pauseState_ = PauseState::Running;
  }
  Wake();
}

void RaytraceImpl::ResetRendering() {
  PassAftermath after;
  RestartAccumulation(after);
  Complete(after);
}

void RaytraceImpl::RestartAccumulation(PassAftermath& after) {
  if (frameBuffer_) ospResetAccumulation(frameBuffer_);
  sampleCount_ = 0;
  after.withdrawn = publisher_.Withdraw();
  differenceHistory_.clear();
  finishState_ = FinishState::Rendering;
  startTime_ = SteadyNowNs();
  lastPass_ = false;
  // Forces the next pass to attach its image operations again.
  appliedPostProcessMode_ = 0;
  // The picture starts over, and so does the share shown of it.
  after.progressReset = true;
}

void RaytraceImpl::Complete(PassAftermath& after) {
  after.withdrawn = {};
  after.firstLookBuffer.reset();
  if (std::exchange(after.progressReset, false)) ReportProgress(0.0f);
  if (const auto progress = std::exchange(after.progress, std::nullopt)) ReportProgress(*progress);
}

bool RaytraceImpl::WaitWhilePaused() {
  Lock_PauseState();
  while (pauseState_ != PauseState::Running) {
    // Acknowledged: from here on this thread touches nothing of the scene.
    pauseState_ = PauseState::Paused;
    Unlock_PauseState();
    {
      // The main thread is rebuilding the scene; sleep until it resumes or quits.
      std::unique_lock lock(wakeMutex_);
      wake_.wait(lock, [this] { return quitRequested_.load() || pauseState_.load() == PauseState::Running; });
    }
    if (quitRequested_) return false;
    Lock_PauseState();
  }
  Unlock_PauseState();
  return true;
}

void RaytraceImpl::ReportFinished() {
  StatusText text;
  if (finishState_ == FinishState::Rendering) {
    const double seconds = static_cast<double>(SteadyNowNs() - startTime_) / 1e9;
    std::swprintf(text, std::size(text), L"Rendering finished. Samples=%d Time=%.2fs", sampleCount_, seconds);
  } else if (finishState_ == FinishState::RetonedAfterReport) {
    std::swprintf(text, std::size(text), L"Rendering finished.");
  } else {
    return;
  }
  finishState_ = FinishState::Reported;
  callbacks_.Finish(true);
  callbacks_.Message(text);
}

void RaytraceImpl::DoRendering() {
  ResetRendering();
  firstLookActive_ = firstLook_;
  background_->SetQuickLookForEveryChange(firstLook_);
  bool outOfMemory = false;
  for (;;) {
    if (!WaitWhilePaused()) return;
    try {
      if (!RenderPass()) return;
      outOfMemory = false;
    } catch (const std::bad_alloc& failure) {
      // Memory ran out for the model's scene, or for this window's frame buffer, sky or pass:
      // the window says which, and the thread tries again now and then (memory freed
      // elsewhere, or a smaller window), instead of ending the process. A smaller window
      // shrinks the image, not the model.
      if (!outOfMemory)
        callbacks_.Message(dynamic_cast<const OSPSceneOutOfMemory*>(&failure)
                               ? L"Rendering stopped: not enough memory to build the model's scene."
                               : L"Rendering stopped: not enough memory for the image. A smaller window may help.");
      outOfMemory = true;
      if (quitRequested_) return;
      WaitForWake(kOutOfMemoryRetrySeconds);
    }
  }
}

bool RaytraceImpl::RenderPass() {
  // Only this thread touches the scene while it renders, so the textures that arrived are
  // converted and given to their materials before the lock: a large one takes seconds, which
  // the main thread, queuing a camera move, must not wait for. The parameter update's heavy
  // part (a new frame buffer, environment map, lights) is prepared without the lock too.
  const bool texturesArrived = scene_.AttachArrivedTextures();
  {
    PassParamsGuard params;
    {
      // This update sees everything queued before it, so a wake left from then (a setter's
      // before the thread started, say) would only send a finished thread round once more.
      std::lock_guard lock(wakeMutex_);
      wakeRequested_ = false;
    }
    BeginParamsUpdate();
  }
  PrepareParamsUpdate(texturesArrived);
  {
    // Declared before the lock, so that the memory it holds is freed after the lock even when
    // the pass fails.
    PassAftermath after;
    std::optional<PassParamsGuard> params(std::in_place);
    const auto letGo = [&] {
      params.reset();
      Complete(after);
    };
    const int32_t change = FinishParamsUpdate();
    if (change == 2) {
      RestartAccumulation(after);
    } else if (change == 1) {
      if (finishState_ == FinishState::Reported) finishState_ = FinishState::RetonedAfterReport;
    }
    if (background_->FirstSkyAsked()) {
      // The first frame comes under the window's sky. Its wait lets go of the lock that every
      // engine's setters share, so that neither the host's calls nor the other windows wait for
      // this sky; the next update shows it, with whatever was queued meanwhile.
      letGo();
      background_->WaitForFirstSky();
      return !quitRequested_;
    }
    if (firstLookActive_ && FirstLookGoesOn(change == 2, after)) {
      const PassObjects objects = CurrentPassObjects();
      letGo();
      return RenderFirstLookPass(objects);
    }
    // Navigating never finishes, but its passes still accumulate while the view holds still.
    if (appliedSettings().fastRendering) after.progress = CountedProgress();
    // A pass that changed nothing may be one too many.
    const bool judged = change == 0 && !appliedSettings().fastRendering;
    const bool fullSkyAwaited = judged && background_->AwaitingFullSky();
    const OspRef passFrameBuffer = frameBuffer_;
    const PassObjects objects = CurrentPassObjects();
    letGo();
    // Judged without the lock: the termination's state and the images it compares are this
    // thread's alone (written only here, by the parameter update and by the publication), and
    // the automatic criterion passes over the whole image and copies it, which no setter is to
    // wait for. Its progress reports follow those the update decided, as they did.
    if (judged && !NeedMoreSampling()) {
      // Enough samples. If they are of a sky being replaced, the new one's arrival restarts
      // the accumulation: no report of a picture the user did not ask for.
      if (!fullSkyAwaited) ReportFinished();
      if (quitRequested_) return false;
      WaitForWork();
      return true;
    }

    const int32_t previousCount = sampleCount_;
    sampleCount_ = previousCount + 1;
    bool show = true;
    if (!appliedSettings().fastRendering && previousCount != 0 && !lastPass_)
      show = change == 1 || (publishInterval_ > 0 && sampleCount_ % publishInterval_ == 0);
    postProcessMode_ = show ? PostProcess_ToneMapAndDenoise : PostProcess_None;
    const ImageSize size = appliedSettings().imageSize;

    SwitchPostProcess();
    if (!TracePass(passFrameBuffer, objects, sampleCount_, size.width, size.height)) return false;

    if (show) {
      PublishColorBuffer(passFrameBuffer, size.width, size.height);
      callbacks_.Finish(false);
    }
    StatusText text;
    std::swprintf(text, std::size(text), L"Rendering in progress: %d samples.", sampleCount_);
    callbacks_.Message(text);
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
    if (quitRequested_) ospCancel(pass);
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
  return !quitRequested_;
}

bool RaytraceImpl::NeedMoreSampling() {
  const int32_t value = appliedSettings().termination.value;
  switch (appliedSettings().termination.criteria) {
    case TerminationCriteria_Time: {
      const double seconds = static_cast<double>(SteadyNowNs() - startTime_) / 1e9;
      const bool wasLastPass = lastPass_;
      // One more pass, the last and always shown, follows the moment the time is reached.
      if (!wasLastPass && seconds >= value) lastPass_ = true;
      ReportCountedProgress();
      return !wasLastPass;
    }
    case TerminationCriteria_Samples: {
      if (sampleCount_ == value - 1) lastPass_ = true;
      ReportCountedProgress();
      return sampleCount_ < value;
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

  if (differenceHistory_.size() >= 2) {
    const float ratio = differenceHistory_.back() / differenceHistory_[differenceHistory_.size() - 2];
    ReportProgress(ratio / target);
    // Identical measurements of 0 give NaN: the image no longer changes, so it is done.
    if (ratio >= target || std::isnan(ratio)) return false;
  }

  bool needMore = true;
  const bool measured =
      sampleCount_ > 0 && publishInterval_ > 0 && sampleCount_ % publishInterval_ == 0;
  if (measured) {
    differenceHistory_.push_back(publisher_.MeanChannelDifference());
    const size_t count = differenceHistory_.size();
    const float ratio =
        count >= 2 ? differenceHistory_[count - 1] / differenceHistory_[count - 2] : 0.0f;
    needMore = ratio < target;
    ReportProgress(ratio / target);
  }
  if (sampleCount_ == 1 || measured) publisher_.KeepForComparison();
  return needMore;
}

void RaytraceImpl::ReportCountedProgress() {
  if (const auto fraction = CountedProgress()) ReportProgress(*fraction);
}

std::optional<float> RaytraceImpl::CountedProgress() const {
  const int32_t value = appliedSettings().termination.value;
  float fraction = 0.0f;
  switch (appliedSettings().termination.criteria) {
    case TerminationCriteria_Time:
      fraction = value > 0 ? static_cast<float>(static_cast<double>(SteadyNowNs() - startTime_) /
                                                1e9 / value)
                           : 1.0f;
      break;
    case TerminationCriteria_Samples:
      fraction = value > 0 ? static_cast<float>(sampleCount_) / static_cast<float>(value) : 1.0f;
      break;
    default:
      // The automatic criterion's share comes from its measurements alone.
      return std::nullopt;
  }
  // Navigating renders on past the criterion; the bar stays full there.
  return std::min(fraction, 1.0f);
}

void RaytraceImpl::ReportProgress(float fraction) {
  progress_ = fraction;
  callbacks_.Progress(fraction);
}

}  // namespace engine
