#pragma once

// The image operations' inner loops run over rows of float planes, written so
// that the compiler vectorises them. Built for baseline x86-64 they get SSE2's
// four lanes; a function marked TRACER_VECTOR_KERNEL is compiled a second time
// for AVX2 (eight lanes), and the loader picks the copy the CPU can run, so
// the program still runs on any x86-64. The loops are plain IEEE arithmetic
// without fused multiply-adds, so both copies give the same bits.
//
// Only a named function can be marked: a lambda inside it keeps the baseline
// code, so a row's work lives in a function of its own.

#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TRACER_VECTOR_KERNEL __attribute__((target_clones("avx2", "default")))
#endif
#endif

#ifndef TRACER_VECTOR_KERNEL
#define TRACER_VECTOR_KERNEL
#endif
