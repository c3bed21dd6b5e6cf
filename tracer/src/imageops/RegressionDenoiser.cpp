#include "RegressionDenoiser.h"

#include "Convergence.h"
#include "LocalRegression.h"
#include "ParallelRows.h"
#include "RegressionInputs.h"
#include "RegressionOutliers.h"
#include "RegressionScratch.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace tracer::imageops {
namespace {

// The colour guides come from a small dense window without them; the
// estimate from a wider one, sampled every second pixel.
constexpr RegressionWindow kGuideWindow = {3, 1, false};
constexpr RegressionWindow kEstimateWindow = {10, 2, true};

}  // namespace

RegressionDenoiser::RegressionDenoiser() : scratch_(std::make_unique<RegressionScratch>()) {}
RegressionDenoiser::~RegressionDenoiser() = default;
RegressionDenoiser::RegressionDenoiser(RegressionDenoiser&&) noexcept = default;
RegressionDenoiser& RegressionDenoiser::operator=(RegressionDenoiser&&) noexcept = default;

void RegressionDenoiser::apply(FrameView& frame) {
    if (!isDenoisable(frame)) return;
    if (!scratch_) scratch_ = std::make_unique<RegressionScratch>();  // a moved-from denoiser stays usable
    RegressionScratch& s = *scratch_;
    s.resize(frame.width, frame.height);
    if (!s.domain.isFor(frame.toneMapping)) s.domain = LinearDomain(frame.toneMapping);

    fillRegressionInputs(frame, s);
    const float n = float(std::max(frame.sampleCount, 1));
    const float shareA = s.hasHalves ? float(frame.subsetSampleCount) / n : 0.5f;
    // Without the two halves no guide would be independent of the half it
    // weighs: the fit goes by the surfaces alone.
    if (s.hasHalves) {
        fitLocalRegression(s, kGuideWindow);
        buildColourGuides(s);
        takeOutliers(s, shareA);
    } else {
        for (Plane& p : s.excess) std::fill(p.begin(), p.end(), 0.f);
    }
    fitLocalRegression(s, {kEstimateWindow.radius, kEstimateWindow.stride, s.hasHalves});

    const float rawShare = rawImageShare(std::max(frame.sampleCount, 1));
    const std::size_t width = std::size_t(frame.width);
    forEachRow(frame.height, [&](int y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            float* rgba = frame.color + i * 4;
            for (std::size_t c = 0; c < 3; ++c) {
                const float estimate = 0.5f * (s.fits[c][i] + s.fits[c + 3][i]) + s.excess[c][i];
                const float raw = shareA * s.halves[c][i] + (1.f - shareA) * s.halves[c + 3][i] + s.excess[c][i];
                const float irradiance = estimate + rawShare * (raw - estimate);
                rgba[c] = s.domain.toDisplay(irradiance * demodulationFactor(frame.albedo, i, int(c)));
            }
        }
    });
}

}  // namespace tracer::imageops
