#pragma once

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace tracer::imageops {

// Weights of rejected taps underflow into denormals, which the FPU handles
// very slowly; on edges and in clean regions that is most taps, and a filter
// ran at half speed there. Flushing them to zero changes nothing visible. The
// previous mode comes back when the scope ends, since TBB's workers run other
// code too.
class FlushDenormalsToZero {
public:
#if defined(__SSE2__)
    FlushDenormalsToZero() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~FlushDenormalsToZero() { _mm_setcsr(saved_); }

private:
    static constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    unsigned saved_;
#endif
};

}  // namespace tracer::imageops
