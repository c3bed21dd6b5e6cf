// A window's first look: before its accumulation begins, passes at a third of the size in a
// frame buffer of their own, tone mapped, denoised and shown at once (the view scales them up,
// as it does the navigation preview's). One such pass shows the model within a fraction of a
// full pass. While the sky that the window's rendering will end with is still being drawn,
// first-look passes go on under the sky's quick look, so the full-size accumulation begins
// once, under the full sky, instead of being thrown away when that sky arrives. A new sky or
// background image in a running window is shown the same way, from the moment its first
// picture (the sky's quick look) is there. First-look passes are not samples: they leave the
// sample count, the progress and the termination alone.
#include <algorithm>

#include "core/SteadyClock.h"
#include "engine/RaytraceImpl.h"
#include "scene/OspExport.h"
#include "sky/Background.h"

namespace engine {

namespace {

// The channels the denoiser reads besides the colour.
constexpr uint32_t kFirstLookChannels =
    OSP_FB_COLOR | OSP_FB_DEPTH | OSP_FB_ACCUM | OSP_FB_VARIANCE | OSP_FB_NORMAL | OSP_FB_ALBEDO |
    OSP_FB_VISIBILITY;

uint32_t FirstLookSize(uint32_t size) { return std::max(1u, size / kPreviewSizeDivisor); }

}  // namespace

bool RaytraceImpl::FirstLookGoesOn(bool restarted, PassAftermath& after) {
  // Navigating renders at a third of the size anyway, and its every pass is shown.
  if (appliedSettings().fastRendering) {
    EndFirstLook(after);
    return false;
  }
  // A restart (a new camera, or the full sky arriving) is shown at once as a first look too.
  if (restarted) firstLookPasses_ = 0;
  if (firstLookPasses_ == 0 || background_->AwaitingFullSky()) return true;
  EndFirstLook(after);
  return false;
}

bool RaytraceImpl::RenderFirstLookPass(const PassObjects& objects) {
  const uint32_t width = FirstLookSize(appliedSettings().imageSize.width);
  const uint32_t height = FirstLookSize(appliedSettings().imageSize.height);
  if (firstLookPasses_ == 0) {
    // Made anew at each restart, which may come with a new window size.
    firstLookBuffer_.reset(ospNewFrameBuffer(static_cast<int>(width), static_cast<int>(height),
                                             OSP_FB_RGBA32F, kFirstLookChannels));
    SetObjectArray(firstLookBuffer_, "imageOperation", OSP_IMAGE_OPERATION, {toneMapper_, denoiser_});
    ospCommit(firstLookBuffer_);
  }
  ++firstLookPasses_;
  if (!TracePass(firstLookBuffer_, objects, firstLookPasses_, width, height)) return false;
  PublishColorBuffer(firstLookBuffer_, width, height);
  callbacks_.Finish(false);
  // A running window's new look replaces the report of the accumulation before it (finished,
  // or in progress under the old sky): a rendering in progress, no samples yet. A window's
  // start keeps saying what it prepares.
  if (firstLookPasses_ == 1 && accumulationBegun_) {
    ReportProgress(0.0f);
    callbacks_.Message(L"Rendering in progress: 0 samples.");
  }
  return true;
}

void RaytraceImpl::EndFirstLook(PassAftermath& after) {
  firstLookActive_ = false;
  accumulationBegun_ = true;
  after.firstLookBuffer = std::move(firstLookBuffer_);
  // The accumulation's time runs from its first sample, not from the window's start.
  startTime_ = SteadyNowNs();
}

}  // namespace engine
