// QUORIN_FOUR_LANES marks a routine whose loops run lane by lane (each element on its own,
// no sums across elements) for processors with four-lane registers. GCC at -O2 vectorises only
// loops whose length it knows, so the routine also asks for the cost model that takes loops of
// any length. Each element goes through the same operations in the same order as in the scalar
// loop, and without fused multiply-add, so the results are the same bits.
#pragma once

#if defined(__clang__)
#define QUORIN_FOUR_LANES __attribute__((target("avx2")))
#else
#define QUORIN_FOUR_LANES __attribute__((target("avx2"), optimize("vect-cost-model=dynamic")))
#endif

// Four-lane routines are built where the processor family and compiler allow; each caller
// still asks the processor at run time before taking them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORIN_LANES_BUILT 1
#include <immintrin.h>

#include "kernel/engine_base.h"

namespace quorin {

// All bits set in the lanes where x or y is missing as IsMissing has it: a size of NA or more
// (either sign); a NaN is not missing.
QUORIN_FOUR_LANES inline __m256d MissingInEither(__m256d x, __m256d y) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d limit = _mm256_set1_pd(NA);
    return _mm256_or_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, x), limit, _CMP_GE_OQ),
                        _mm256_cmp_pd(_mm256_andnot_pd(sign, y), limit, _CMP_GE_OQ));
}

}  // namespace quorin
#else
#define QUORIN_LANES_BUILT 0
#endif
