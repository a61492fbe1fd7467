// Frequency conversion of pool series at the sizes the pool allows: working days collapsed
// into months (periods tied through calendar days) and years splined into quarters.
#include <benchmark/benchmark.h>

#include <vector>

#include "datacmd/series_conversion.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "server/client_console.h"
#include "server/server.h"

namespace {

using namespace quorin;

// Each benchmark calls this before it touches the pool. The limit of 100 slots is set ahead of
// InitSeriesPool, and Settings and Dates are assigned new default objects, so values left there by
// an earlier benchmark do not carry over.
void StartUnits() {
    InstallClientPort();
    InitCharTables();
    InitSupportName();
    InitOutput();
    InitMessages();
    InitMemoryPools();
    SupportIdentity.series_slot_limit = 100;
    InitSeriesPool();
    Settings = settings_unit_type{};
    Dates = dates_unit_type{};
    CommandStatus = 1;
}

// Makes a pool series of count periods starting at first, both ends included, and returns its
// slot. The offset turns a period into a position counted from 1: with first = 960 it is -959, so
// period 960 is position 1. The values vary between 95 and 136, so the conversion does not work on
// a constant.
int MakeSeries(std::int32_t code, std::int32_t first, std::int32_t count) {
    int slot = 0;
    FindSeriesSlotFor(slot, first, first + count - 1);
    series_type* record = SeriesRecord(slot);
    record->use_stamp = SeriesPool.use_stamp;
    record->frequency = code;
    record->first_held = first;
    record->last_held = first + count - 1;
    record->first_data = first;
    record->last_data = record->last_held;
    record->offset = 1 - first;
    for (std::int32_t i = 0; i < count; ++i)
        record->values()[i] = 100.0 + (i % 37) - 0.5 * (i % 11);
    return slot;
}

// Converts the same source again and again over the target periods first to last. The bounds and
// the request are copied for every pass, so changes made to them by one conversion cannot reach
// the next.
void Convert(benchmark::State& state, int source, std::int32_t code, std::int32_t first,
             std::int32_t last, conversion_request_type request) {
    SetFrequency(code);
    for (auto _ : state) {
        std::int32_t f = first;
        std::int32_t l = last;
        int slot = 0;
        // Starts as true, so a pass counts as done only when the conversion itself clears it.
        bool failed = true;
        conversion_request_type r = request;
        ConvertSeriesFrequency(*SeriesRecord(source), slot, r, f, l, false, failed);
        if (failed) {
            state.SkipWithError("conversion failed");
            return;
        }
        // Without this, each pass would keep another slot, and the pool is limited to 100.
        FreeSeriesSlot(slot);
    }
}

// The target runs from month 960 to 1320, which is 361 months and a little less than the source
// days cover, so the source does not run out before the last month. The rate counts the 8,000 days
// read, not the months written.
void BM_WorkingDaysToMonths(benchmark::State& state) {
    StartUnits();
    std::int32_t day = 0;
    DateToPeriodAt(MakeDate(1980, 1, 1), true, 462, day);
    const int source = MakeSeries(462, day, 8000);
    conversion_request_type request;
    request.collapse_method = CollapseAVERAGE;
    // 8000 working days are some 367 months.
    Convert(state, source, 300, 80 * 12, 80 * 12 + 360, request);
    state.SetItemsProcessed(state.iterations() * 8000);
}
BENCHMARK(BM_WorkingDaysToMonths)->Unit(benchmark::kMicrosecond);

void BM_YearsSplinedIntoQuarters(benchmark::State& state) {
    StartUnits();
    const int source = MakeSeries(100, 1, 199);
    conversion_request_type request;
    request.interpolation_method = InterpolSPLINE;
    request.lineup = LineupAVERAGE;
    // Year y covers quarters 4y to 4y + 3, so years 1 to 199 become quarters 4 to 799. That is 796
    // quarters, the 199 * 4 counted as items below.
    Convert(state, source, 200, 4, 4 * 199 + 3, request);
    state.SetItemsProcessed(state.iterations() * 199 * 4);
}
BENCHMARK(BM_YearsSplinedIntoQuarters)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
