#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>

namespace tracer::imageops {

// Runs rowFn(y) for every row of an image on TBB's workers. Rows are
// independent in every image operation, and a row is long enough that the
// scheduling cost vanishes.
template <class RowFn>
void forEachRow(int height, const RowFn& rowFn) {
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) rowFn(y);
    });
}

// Runs rangeFn(begin, end) over ranges of the rows [first, last) on TBB's
// workers, for a step that carries something from one row to the next.
template <class RangeFn>
void forRowRanges(int first, int last, const RangeFn& rangeFn) {
    if (first >= last) return;
    tbb::parallel_for(tbb::blocked_range<int>(first, last),
                      [&](const tbb::blocked_range<int>& rows) { rangeFn(rows.begin(), rows.end()); });
}

// One step of a RowWavefront: rowsFn(first, end) works on the rows
// [first, end), reading what the step before it wrote of the rows up to
// `reach` beyond them. Holds a reference to rowsFn.
class RowStep {
public:
    template <class RowsFn>
    RowStep(int reach, const RowsFn& rowsFn)
        : reach_(reach), fn_(&rowsFn), call_([](const void* fn, int first, int end) { (*static_cast<const RowsFn*>(fn))(first, end); }) {}

    int reach() const { return reach_; }
    void operator()(int first, int end) const { call_(fn_, first, end); }

private:
    int reach_;
    const void* fn_;
    void (*call_)(const void*, int, int);
};

// Runs steps that each read a few rows of what the one before wrote over an
// image's rows, band by band, on TBB's workers: a band's step runs as soon as
// the step before has finished on every band its reach touches, where a loop
// per step waited for the whole image at each step's end. A band then goes
// through the steps while its rows are still in its core's cache, and no
// worker waits at a barrier between the steps. A step may overwrite what an
// earlier step wrote only where no later step of a nearby band reads it: a
// band's step s starts once step s - 1 has finished on its neighbours, whose
// earlier steps have then read all they read.
// Kept between frames: its counters are reused while the band count stays.
class RowWavefront {
public:
    // Bands of bandRows rows (the last may be shorter); a step's reach may
    // span several.
    void run(int height, int bandRows, std::initializer_list<RowStep> steps);

private:
    // Runs step s of band b, then what it leaves ready.
    void runFrom(int s, int b);

    const RowStep* steps_ = nullptr;
    int stepCount_ = 0, bands_ = 0, bandRows_ = 0, height_ = 0;
    // Per step and band, how many bands of the step before are still to finish.
    std::unique_ptr<std::atomic<int>[]> pending_;
    std::size_t capacity_ = 0;
};

}  // namespace tracer::imageops
