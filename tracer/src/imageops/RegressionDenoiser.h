#pragma once

// A denoiser that fits, around every pixel, the albedo-demodulated colour as a
// first-order function of screen offset and normal, by least squares weighted
// by how much each neighbour's guides say it shows the same surface (normal,
// depth along the surface's slope) and the same shading (colour guides). The
// fitted value at the pixel is its estimate: a shading gradient is
// reproduced without the bias a weighted mean has where the weights are
// lopsided (at a window's edge, beside an occluder).
//
// It works on the frame buffer's two halves of the passes (the mean of all
// passes and of the odd ones): each half is fitted with weights from the
// other half's colour guide, so that no noise spike steers its own fit, and
// the halves' disagreement measures the guides' noise. Rare bright samples
// are taken out of each half above a few times the other half's level and
// spread over their surface in a much wider neighbourhood, keeping their
// energy. Without the halves the fit goes by the surfaces alone.
//
// An experiment beside the engine's Denoiser, compared with it by
// bench/imageops; it costs several passes per frame.

#include "ImageOperations.h"

#include <memory>

namespace tracer::imageops {

struct RegressionScratch;

// Keeps its scratch between frames (nothing is allocated once the frame size
// is known); one frame at a time, spread over TBB's workers.
class RegressionDenoiser {
public:
    RegressionDenoiser();
    ~RegressionDenoiser();
    RegressionDenoiser(RegressionDenoiser&&) noexcept;
    RegressionDenoiser& operator=(RegressionDenoiser&&) noexcept;

    void apply(FrameView& frame);

private:
    std::unique_ptr<RegressionScratch> scratch_;
};

}  // namespace tracer::imageops
