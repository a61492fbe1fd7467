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
