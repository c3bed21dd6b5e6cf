#include "ParallelRows.h"

#include <tbb/task_group.h>

#include <algorithm>

namespace tracer::imageops {
namespace {

// The bands within `reach` rows of band b: [first, last].
struct BandSpan {
    int first, last;
};
BandSpan bandsWithin(int b, int reach, int bandRows, int bands) {
    const int span = (reach + bandRows - 1) / bandRows;
    return {std::max(b - span, 0), std::min(b + span, bands - 1)};
}

}  // namespace

void RowWavefront::run(int height, int bandRows, std::initializer_list<RowStep> steps) {
    if (height <= 0 || steps.size() == 0) return;
    steps_ = steps.begin();
    stepCount_ = int(steps.size());
    bandRows_ = bandRows;
    height_ = height;
    bands_ = (height + bandRows - 1) / bandRows;
    const std::size_t counters = std::size_t(stepCount_) * std::size_t(bands_);
    if (counters > capacity_) pending_ = std::make_unique<std::atomic<int>[]>(capacity_ = counters);
    for (int s = 1; s < stepCount_; ++s)
        for (int b = 0; b < bands_; ++b) {
            const BandSpan before = bandsWithin(b, steps_[s].reach(), bandRows_, bands_);
            pending_[std::size_t(s) * std::size_t(bands_) + std::size_t(b)].store(before.last - before.first + 1,
                                                                                 std::memory_order_relaxed);
        }
    // The first step's bands in ranges, so that a worker takes neighbouring
    // bands; each goes on with what it leaves ready.
    tbb::parallel_for(tbb::blocked_range<int>(0, bands_), [this](const tbb::blocked_range<int>& range) {
        for (int b = range.begin(); b != range.end(); ++b) runFrom(0, b);
    });
}

void RowWavefront::runFrom(int s, int b) {
    tbb::task_group spawned;
    for (;;) {
        steps_[s](b * bandRows_, std::min((b + 1) * bandRows_, height_));
        if (s + 1 == stepCount_) break;
        // The bands of the next step that waited on this one alone now: the
        // worker goes on with the first (nearest in memory), others take the rest.
        const BandSpan after = bandsWithin(b, steps_[s + 1].reach(), bandRows_, bands_);
        int next = -1;
        for (int c = after.first; c <= after.last; ++c) {
            if (pending_[std::size_t(s + 1) * std::size_t(bands_) + std::size_t(c)].fetch_sub(1, std::memory_order_acq_rel) != 1)
                continue;
            if (next < 0)
                next = c;
            else
                spawned.run([this, s, c] { runFrom(s + 1, c); });
        }
        if (next < 0) break;
        ++s, b = next;
    }
    spawned.wait();
}

}  // namespace tracer::imageops
