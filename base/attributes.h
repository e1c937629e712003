// Function attributes of the hot paths, spelled once for the whole code base.
#pragma once

// Inlined even in unoptimised builds: small glue on a hot path (a record's fields, a
// walk's steps), so that each level of a nested value costs as few stack frames as
// possible and the optimiser sees the whole loop.
#define TV_ALWAYS_INLINE [[gnu::always_inline]] inline

// A kernel compiled for AVX2, called only after simd::cpu has found the extension on
// the processor (the rest of its program is compiled for the baseline).
#define TV_AVX2 __attribute__((target("avx2")))

// Compiled for AVX2 and inlined into its callers, which must be compiled for AVX2 too;
// only reached after simd::cpu has found the extension on the processor.
#define TV_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
