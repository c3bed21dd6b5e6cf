#include "DenoiserScratch.h"
#include "EdgeAvoidingPass.h"
#include "FeatureGuides.h"
#include "NoiseVariance.h"
#include "ParallelRows.h"
#include "ToneCurve.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tracer::imageops {
namespace {

// Five levels reach taps 16 pixels apart: a footprint of about 60 pixels,
// wide enough to flatten the low-frequency blotches of a few samples.
constexpr int kFilterLevels = 5;

// As samples accumulate the raw image becomes the better estimate; the
// filtered result is blended out with weight n / (n + kConvergenceSamples), so
// the output converges to the undenoised image whatever the filter did.
constexpr float kConvergenceSamples = 2048.f;

// Larger frames (the scratch planes would pass 4 GiB) are left undenoised
// rather than risking an allocation failure in the middle of rendering.
constexpr std::size_t kMaxPixels = std::size_t(1) << 26;

float rawImageShare(int sampleCount) {
    const float n = float(std::max(sampleCount, 0));
    return n / (n + kConvergenceSamples);
}

}  // namespace

Denoiser::Denoiser() : scratch_(std::make_unique<DenoiserScratch>()) {}
Denoiser::~Denoiser() = default;
Denoiser::Denoiser(Denoiser&&) noexcept = default;
Denoiser& Denoiser::operator=(Denoiser&&) noexcept = default;

void Denoiser::apply(FrameView& frame) {
    if (!frame.color || frame.width <= 0 || frame.height <= 0) return;
    if (std::size_t(frame.width) * std::size_t(frame.height) > kMaxPixels) return;
    if (!scratch_) scratch_ = std::make_unique<DenoiserScratch>();  // a moved-from denoiser stays usable
    DenoiserScratch& s = *scratch_;
    s.resize(frame.width, frame.height);

    if (!s.domain.isFor(frame.toneMapping)) s.domain = LinearDomain(frame.toneMapping);
    const LinearDomain& domain = s.domain;
    buildFeatureGuides(frame, domain, s);
    estimateNoiseVariance(s);
    FilterPlanes* in = &s.ping;
    FilterPlanes* out = &s.pong;
    for (int level = 0; level < kFilterLevels; ++level) {
        edgeAvoidingPass(s, *in, *out, 1 << level);
        std::swap(in, out);
    }

    // Put the albedo back, return to the frame's domain and blend toward the
    // raw colour; alpha is untouched.
    const float rawShare = rawImageShare(frame.sampleCount);
    const FilterPlanes& filtered = *in;
    const std::size_t width = std::size_t(frame.width);
    forEachRow(frame.height, [&](int y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            float* rgba = frame.color + i * 4;
            const float irradiance[3] = {filtered.r[i], filtered.g[i], filtered.b[i]};
            for (int c = 0; c < 3; ++c) {
                const float denoised = domain.toDisplay(irradiance[c] * demodulationFactor(frame.albedo, i, c));
                const float raw = sanitizedRadiance(rgba[c]);
                rgba[c] = denoised + rawShare * (raw - denoised);
            }
        }
    });
}

}  // namespace tracer::imageops
