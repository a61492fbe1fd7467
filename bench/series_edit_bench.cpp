// The series editor against a real engine started over the inherited pipe, its windows headless:
// loading 50 series of 2,000 periods and 399 series of 7,999 periods (the engine's longest
// period) into the grid, and Update of 50 changed columns.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "front_session.h"
#include "frontend/editors/series_edit.h"
#include "frontend/session/execute_loop.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace {

using quorin::bench::FrontSession;
namespace editors = quorin::frontend::editors;
namespace ui = quorin::ui;

// The engine, the window driver and the editor, shared by all the benchmarks. Members are
// destroyed in reverse order, so the editor and its environment go before the session they work
// on; keep session first. The run port captures this, so the object must stay where it was built,
// which the static in Bench() ensures.
struct editor_bench_type {
    FrontSession session;
    std::unique_ptr<ui::UiDriver> driver = std::make_unique<ui::UiDriver>();
    std::unique_ptr<quorin::frontend::dialogs::DialogEnvironment> env;
    std::shared_ptr<editors::SeriesEditor> editor;
    editor_bench_type() {
        env = std::make_unique<quorin::frontend::dialogs::DialogEnvironment>(session.session());
        env->ports.run = [this](const std::string& command, int flags, bool& failed) {
            return quorin::bench::RunDialogCommand(session.session(), command, flags, failed);
        };
        editor = editors::RegisterSeriesEditor(*env, editors::SeriesEditorPorts{});
        // Every box takes its default button.
        quorin::platform::SetMessageBoxPresenter(
            [](const std::string&, const std::string&, std::uint32_t style) {
                return quorin::platform::DefaultAnswer(style);
            });
    }
    // Turns the port's failed flag around: true means that the command went through.
    bool Run(const std::string& command) {
        bool failed = false;
        env->ports.run(command, quorin::frontend::ExecuteNoEcho, failed);
        return !failed;
    }
    // `count` series named S1.. over the period, and their names list.
    std::string MakeSeries(int count) {
        std::string names;
        for (int i = 1; i <= count; ++i) {
            const std::string name = "S" + std::to_string(i);
            // S1 holds 1, S2 holds 2 and so on. The series are made over the period in force, so
            // the frequency and period must be set before this is called.
            Run("SERIES " + name + " = " + std::to_string(i) + " REPEAT *;");
            names += (i > 1 ? "," : "") + name;
        }
        return names;
    }
    // The editor takes the names from pending_names and not as an argument, so they are set before
    // LoadSeriesIntoGrid. The period column is rebuilt on every load and is part of the measured
    // time.
    void Load(const std::string& names) {
        editor->BuildPeriodColumn();
        editor->pending_names = names;
        editor->LoadSeriesIntoGrid();
    }
};

editor_bench_type& Bench() {
    static editor_bench_type bench;
    return bench;
}

// The order matters: frequency, period, series, then the window, and only then the timed loads.
// All benchmarks share one engine, so each sets its own frequency and period and does not rely on
// what the last one left.
void LoadBench(benchmark::State& state, const char* frequency, const char* period, int count,
               int periods) {
    editor_bench_type& b = Bench();
    if (!b.session.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    if (!b.Run(std::string("SET FREQUENCY ") + frequency + ";") ||
        !b.Run(std::string("SET PERIOD ") + period + ";")) {
        state.SkipWithError("the engine refused the frequency or the period");
        return;
    }
    const std::string names = b.MakeSeries(count);
    ui::App().LoadForm(editors::SeriesEditFormName);
    for (auto _ : state)
        b.Load(names);
    // Checks the size after the last load, so that a figure is not reported for a smaller grid
    // than its name says.
    if (b.editor->series_count() != count || b.editor->period_count() != periods)
        state.SkipWithError(("loaded " + std::to_string(b.editor->series_count()) + " x " +
                             std::to_string(b.editor->period_count()))
                                .c_str());
    state.counters["values"] = static_cast<double>(count) * b.editor->period_count();
    // Unloads the window, so that the next benchmark starts with a newly loaded one.
    ui::App().UnloadAll();
}

// The daily period first: a daily period is set while the session's period is still short
// enough for it (the engine refuses a frequency whose period would pass 7,999 periods).
void BM_Load399x7999(benchmark::State& state) {
    // From Monday 1 January 1990 to Thursday 27 August 2020 there are 1,599 full weeks and four
    // days: 1,599 * 5 + 4 = 7,999 working days. With 399 series that is 3,191,601 values.
    LoadBench(state, "DAILY MONDAY - FRIDAY", "1990:1:1 2020:8:27", 399, 7999);
}
BENCHMARK(BM_Load399x7999)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Load50x2000(benchmark::State& state) {
    // 166 full years and eight months: 166 * 12 + 8 = 2,000 periods.
    LoadBench(state, "MONTHLY", "1901M1 2067M8", 50, 2000);
}
BENCHMARK(BM_Load50x2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Update50Columns(benchmark::State& state) {
    editor_bench_type& b = Bench();
    if (!b.session.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    b.Run("SET FREQUENCY MONTHLY;");
    b.Run("SET PERIOD 1901M1 2067M8;");
    const std::string names = b.MakeSeries(50);
    ui::App().LoadForm(editors::SeriesEditFormName);
    b.Load(names);
    // The reference belongs to the loaded window, so it may be used only until UnloadAll below.
    ui::Spread& grid = ui::App().FindForm(editors::SeriesEditFormName)->Get<ui::Spread>("MyGrid");
    for (auto _ : state) {
        // Every pass must find all 50 columns marked as changed, so they are marked again each
        // time with the clock stopped.
        state.PauseTiming();
        for (int k = 1; k <= 50; ++k) {
            // columns() counts from 0, while series k sits in grid column k + 1: S1 is
            // columns()[0] and grid column 2, S50 is columns()[49] and grid column 51. Only the
            // first grid row is rewritten.
            b.editor->columns()[static_cast<std::size_t>(k - 1)].changed = true;
            grid.SetText(k + 1, 1, "1");
        }
        state.ResumeTiming();
        if (!b.editor->UpdateChangedSeries(1)) {
            state.SkipWithError("nothing written");
            // Leaves the loop and not the function, so that the window is still unloaded below.
            break;
        }
    }
    ui::App().UnloadAll();
}
BENCHMARK(BM_Update50Columns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
