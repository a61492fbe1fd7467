// Costs of the memory pools on the engine's typical patterns: many small heap records mixed
// with a few series-sized arrays, and nested mark-and-release on a stack pool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kernel/memory_pools.h"

namespace {

using namespace quorin;

// A window of live heap blocks: each step frees the oldest and allocates a new one, sizes
// cycling through small records and the occasional large array.
void BM_HeapAllocFree(benchmark::State& state) {
    InitMemoryPools();
    const auto window = static_cast<std::size_t>(state.range(0));
    constexpr std::uint16_t sizes[] = {24, 72, 16, 136, 40, 8072, 56, 64, 200, 32};
    std::vector<void*> live(window, nullptr);
    std::size_t step = 0;
    for (auto _ : state) {
        void*& slot = live[step % window];
        if (slot != nullptr) HeapFree(slot);
        slot = HeapAllocPtr(sizes[step % std::size(sizes)]);
        benchmark::DoNotOptimize(slot);
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
    InitMemoryPools();
}
BENCHMARK(BM_HeapAllocFree)->Arg(16)->Arg(256)->Arg(2048);

// Nested scopes: mark, a few small records, release, as input sources and scopes do.
void BM_StackMarkRelease(benchmark::State& state) {
    InitMemoryPools();
    const auto depth = static_cast<int>(state.range(0));
    std::vector<void*> marks(static_cast<std::size_t>(depth));
    for (auto _ : state) {
        for (int d = 0; d < depth; ++d) {
            marks[static_cast<std::size_t>(d)] = PoolMark(PoolSources);
            for (int i = 0; i < 4; ++i) {
                void* block = nullptr;
                PoolAlloc(PoolSources, 120, block);
                benchmark::DoNotOptimize(block);
            }
        }
        for (int d = depth - 1; d >= 0; --d)
            PoolRelease(PoolSources, marks[static_cast<std::size_t>(d)]);
    }
    state.SetItemsProcessed(state.iterations() * depth);
    InitMemoryPools();
}
BENCHMARK(BM_StackMarkRelease)->Arg(4)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
