#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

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

}  // namespace tracer::imageops
