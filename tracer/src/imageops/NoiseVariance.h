#pragma once

#include "DenoiserScratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tracer::imageops {

// Whether the frame carries the frame buffer's two means that measure noise;
// they differ only from the third pass on.
inline bool hasMeasuredNoise(const FrameView& frame) {
    return frame.linearColor && frame.subsetColor && frame.subsetSampleCount > 0 &&
           frame.subsetSampleCount < frame.sampleCount;
}

// The mean of all n passes and that of a subset of m passes differ by the
// variance of the full mean times (n - m) / m, in expectation: the factor
// that turns the squared difference into that variance.
inline float subsetShare(const FrameView& frame) {
    return float(frame.subsetSampleCount) / float(frame.sampleCount - frame.subsetSampleCount);
}

// One pixel's measured variance relative to its squared luminance, from the
// luminance of its mean over all passes and how far that of the subset's
// differs from it: a single draw, unbiased.
inline float relativeMeasuredVariance(float mean, float difference, float share) {
    const float relative = difference / (std::fabs(mean) + 1e-20f);
    return share * relative * relative;
}

// Noise whose standard deviation stays below 0.3% of the pixel's luminance
// is invisible on any display; a run of such pixels needs no filtering.
constexpr float kNegligibleRelativeVariance = 1e-5f;

// True when every one of `count` pixels carries invisible noise (judged in a
// loop that vectorises).
bool negligibleNoise(const float* variance, const float* luminance, int count);

// Pixels judged at once for invisible noise: the eight lanes of an AVX2
// vector, so that a run of them costs no masked remainder. Smaller runs of
// quiet pixels are common where noise is sparse: on the exterior's sunlit
// ground two thirds of the pixels are quiet, but only 7% of runs of 64.
constexpr int kNoiseGroup = 8;

// Whether each of `count` pixels carries invisible noise, into quiet (1 or
// 0): negligibleNoise pixel by pixel, in a loop that vectorises.
void quietPixels(const float* variance, const float* luminance, int count, unsigned char* quiet);

// Calls runFn(first, count, negligible) over the pixels [begin, end) of the
// planes, in runs of whole groups of kNoiseGroup pixels (the last may be
// shorter) whose noise is all negligible or all not, each run at most maxRun
// pixels (a multiple of kNoiseGroup).
template <class RunFn>
void forNoiseRuns(const float* variance, const float* luminance, int begin, int end, int maxRun, const RunFn& runFn) {
    // The pixels' flags are found for up to kSpan pixels at once, a whole
    // number of groups, so that no group straddles two spans.
    constexpr int kSpan = 64 * kNoiseGroup;
    constexpr unsigned char kAllQuiet[kNoiseGroup] = {1, 1, 1, 1, 1, 1, 1, 1};
    unsigned char quiet[kSpan];
    int spanBegin = begin, spanEnd = begin;
    auto groupQuiet = [&](int x) {
        if (x >= spanEnd) {
            spanBegin = x, spanEnd = std::min(x + kSpan, end);
            quietPixels(variance + x, luminance + x, spanEnd - x, quiet);
        }
        const unsigned char* flags = quiet + (x - spanBegin);
        // A whole group compares as one word.
        return x + kNoiseGroup <= end ? std::memcmp(flags, kAllQuiet, kNoiseGroup) == 0
                                      : std::memcmp(flags, kAllQuiet, std::size_t(end - x)) == 0;
    };
    bool negligible = begin < end && groupQuiet(begin);
    for (int x0 = begin; x0 < end;) {
        int x1 = std::min(x0 + kNoiseGroup, end);
        bool next = negligible;
        while (x1 < end && (next = groupQuiet(x1)) == negligible && x1 - x0 + kNoiseGroup <= maxRun)
            x1 = std::min(x1 + kNoiseGroup, end);
        runFn(x0, x1 - x0, negligible);
        negligible = next;
        x0 = x1;
    }
}

// The same with runs of any length.
template <class RunFn>
void forNoiseRuns(const float* variance, const float* luminance, int begin, int end, const RunFn& runFn) {
    forNoiseRuns(variance, luminance, begin, end, std::numeric_limits<int>::max(), runFn);
}

// The variance of each pixel's demodulated luminance, stored in level 0's
// ping planes and input variance: measured from the frame buffer's two means
// where the frame carries them (as the outlier spreading left them in the
// scratch's relative noise), else estimated from the noisy image itself.
// Uses level 0's pong planes as working space. Two steps over the rows, for
// a wavefront that runs them beside other steps (RowWavefront): windows, then
// variance, which reads what the first wrote of the rows up to kReach beyond
// its own.
class NoiseVarianceSteps {
public:
    static constexpr int kReach = 2;

    NoiseVarianceSteps(const FrameView& frame, DenoiserScratch& scratch);
    // The rows [first, end) of each step, from the colour of the rows one beyond them.
    void windows(int first, int end) const;
    void variance(int first, int end) const;

private:
    PyramidLevel& level_;
    const Plane& relativeNoise_;
    bool measured_;
};

}  // namespace tracer::imageops
