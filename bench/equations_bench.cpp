// Equations on the bank: a 15-term equation loaded into the workspace, changed and saved
// again, one round a command, beside its peer of the same bank traffic for a series (a
// 100-observation series read and stored again); and the correlogram of 8,000 values at 36
// lags.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "bank_bench_util.h"
#include "banks/series_store.h"
#include "bench_util.h"
#include "estim/correlogram.h"
#include "estim/equation_workspace.h"
#include "kernel/dates.h"
#include "kernel/series_pool.h"
#include "server/server.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

// The dependent variable counts as one of the fifteen, so the right side has fourteen terms.
constexpr int Terms = 15;

// The dependent variable with lags 1 and 2, then 14 terms of three lags each, a constant:
// 45 coefficients.
bool SaveFifteenTermEquation() {
    NextCommand();
    ResetEquationWorkspace();
    // SaveEquation and LoadEquation take no arguments, so this shared workspace is how the
    // equation reaches them; whatever is set here is what gets saved.
    equation_workspace_type& w = EquationUnit.workspace;
    w.name = MakeName16("EQ");
    w.caption = "fifteen terms";
    for (int i = 0; i < Terms; ++i) {
        equation_term_type term;
        term.plain_name = 1;
        term.name = MakeName16(SeriesName(i));
        // Term 0 starts at lag 1 because its lag 0 is the left side itself. It gives 2
        // coefficients, the other fourteen terms 3 each, and the constant one more: 2 + 42 + 1 =
        // 45.
        const int from = i == 0 ? 1 : 0;
        const int to = i == 0 ? 2 : 2;
        for (int lag = from; lag <= to; ++lag)
            SetLag(term.lags, lag, true);
        term.first_lag = from;
        term.last_lag = to;
        w.terms.push_back(term);
    }
    w.constant = true;
    w.fit_status = FitMethod::LeastSquares;
    // The arrays are filled up to their limit, beyond the 45 coefficients in use.
    for (int i = 0; i < CoefficientLimit; ++i) {
        w.coefficients[static_cast<std::size_t>(i)] = 0.01 * i;
        w.t_values[static_cast<std::size_t>(i)] = 1.0 + i;
    }
    SaveEquation();
    return CommandStatus == 1;
}

// Each round is one command that reads the equation back from the bank, alters one lag and stores
// it again. The setup save must come first, since it puts EQ on the bank and leaves its name in
// the workspace.
void BM_EquationLoadChangeSave(benchmark::State& state) {
    RunFolder folder;
    if (folder.path().empty() || !StartBankUnits(folder.path()) || !SaveFifteenTermEquation()) {
        state.SkipWithError("no bank");
        return;
    }
    equation_workspace_type& w = EquationUnit.workspace;
    bool on = false;
    for (auto _ : state) {
        NextCommand();
        // Only the state is cleared: the name stays EQ from the setup, and the load is given
        // nothing else to go by.
        w.state = WorkspaceEmpty;
        LoadEquation();
        // The change of an ADD or DROP: a lag of the eighth term comes and goes.
        on = !on;
        // The setup gave this term lags 0 to 2, so lag 3 is set in the first round, cleared in the
        // second, and so on. The equation thus differs at every save without growing over the run.
        SetLag(w.terms[7].lags, 3, on);
        w.fit_status = FitMethod::Specified;
        SaveEquation();
        // A break instead of a return, so that the bank units are still stopped below.
        if (CommandStatus != 1 || w.terms.size() != static_cast<std::size_t>(Terms)) {
            state.SkipWithError("load or save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    StopBankUnits();
}
BENCHMARK(BM_EquationLoadChangeSave)->Unit(benchmark::kMicrosecond);

// The peer: a series of 100 observations read into the pool, changed and stored again.
void BM_SeriesLoadChangeSave(benchmark::State& state) {
    RunFolder folder;
    if (folder.path().empty() || !StartBankUnits(folder.path())) {
        state.SkipWithError("no bank");
        return;
    }
    NextCommand();
    target_node* node = nullptr;
    AddTarget(BlankName16, MakeName16("S"), BlankName16, node, false, false, TypeSeries);
    // The range is reserved before any value is written, because the record is reached through the
    // node's pool slot.
    ReserveSeriesRange(*node, FirstPeriod, LastPeriod);
    for (int t = 0; t < Observations; ++t)
        SeriesRecord(node->pool_slot)->values()[t] = Value(1, t);
    StorePoolSeries(*node, FirstPeriod, LastPeriod, "bench", "a series", Settings.write_modes,
                    false);
    double offset = 0;
    for (auto _ : state) {
        NextCommand();
        // Each round is a new command and asks for its own target, so the node of the round before
        // is dropped.
        node = nullptr;
        AddTarget(BlankName16, MakeName16("S"), BlankName16, node, false, true, TypeSeries);
        LocateTarget(*node);
        std::string label;
        std::string source;
        std::int32_t frequency = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
        // The header comes first because it yields the first and last period, which then size the
        // reservation and the read.
        ReadObjectHeader(*node, label, source, true, true, true, frequency, first, last);
        ReserveSeriesRange(*node, first, last);
        ReadSeriesValues(*node, first, last);
        // The first value becomes 1, 2, 3 and so on, so no round stores the same series as the one
        // before.
        offset += 1.0;
        SeriesRecord(node->pool_slot)->values()[0] = offset;
        StorePoolSeries(*node, first, last, std::nullopt, std::nullopt, Settings.write_modes,
                        false);
        if (CommandStatus != 1) {
            state.SkipWithError("load or save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    StopBankUnits();
}
BENCHMARK(BM_SeriesLoadChangeSave)->Unit(benchmark::kMicrosecond);

// Times the calculation alone, without bank or console; items are observations, not correlograms.
void BM_Correlogram8000x36(benchmark::State& state) {
    std::vector<double> x(8000);
    double level = 0.0;
    for (std::size_t t = 0; t < x.size(); ++t) {
        // Carrying over 0.7 of the last level gives neighbouring values a real correlation. The
        // level starts at 0 and stays within about 3.4 of it, so the values lie near 100.
        level = 0.7 * level + std::sin(0.37 * static_cast<double>(t)) + 0.001 * (t % 17);
        x[t] = 100.0 + level;
    }
    for (auto _ : state) {
        const correlogram_values v = CorrelogramOf(x, 36, 12);
        benchmark::DoNotOptimize(v.r[36]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}
BENCHMARK(BM_Correlogram8000x36)->Unit(benchmark::kMicrosecond);

// The whole correlogram as SHOW ACF draws it: the figures, the chart, the statistics and the
// table, written to a console whose output goes nowhere.
void BM_DrawCorrelogram8000x36(benchmark::State& state) {
    RunFolder folder;
    if (folder.path().empty() || !StartBankUnits(folder.path())) {
        state.SkipWithError("no session");
        return;
    }
    std::FILE* sink = std::fopen("/dev/null", "w");
    std::FILE* saved_output = ClientConsole.output;
    const bool saved_active = ClientConsole.active;
    ClientConsole.output = sink;
    ClientConsole.active = true;
    SetFrequency(300);
    const std::int32_t n = 8000;
    // One block holds the series header with room for n values behind it. The vector owns the
    // memory, so the series built in it is never deleted.
    std::vector<double> storage(sizeof(series_type) / sizeof(double) + n);
    auto* series = new (storage.data()) series_type{};
    series->offset = 0;
    series->first_held = 1;
    series->last_held = n;
    // The count is 16 bits wide: 8,000 fits, but an n above 65,535 would wrap.
    series->value_count = static_cast<std::uint16_t>(n);
    double level = 0.0;
    for (std::int32_t t = 0; t < n; ++t) {
        // The same recurrence as in the benchmark of the bare calculation, so the two times differ
        // by the drawing and not by the data.
        level = 0.7 * level + std::sin(0.37 * static_cast<double>(t)) + 0.001 * (t % 17);
        series->values()[t] = 100.0 + level;
    }
    std::vector<double> result(CorrelogramResultSize);
    for (auto _ : state) {
        DrawCorrelogram(*series, 36, 1, result.data(), true, true, true, n);
        benchmark::DoNotOptimize(result[36]);
    }
    state.SetItemsProcessed(state.iterations() * n);
    // The console is shared state, so its stream is put back before the sink is closed; otherwise
    // it would point to a closed file while the units stop.
    ClientConsole.output = saved_output;
    ClientConsole.active = saved_active;
    std::fclose(sink);
    StopBankUnits();
}
BENCHMARK(BM_DrawCorrelogram8000x36)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
