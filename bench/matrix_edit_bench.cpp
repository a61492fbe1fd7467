// The matrix editor against a real engine started over the inherited pipe, its windows
// headless: fetching a 100 x 80 matrix into the grid, and Update writing all 8,000 cells back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "front_session.h"
#include "frontend/editors/matrix_edit.h"
#include "frontend/session/execute_loop.h"
#include "platform/ui/grid.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace {

using quorin::bench::FrontSession;
namespace editors = quorin::frontend::editors;
namespace ui = quorin::ui;

// Holds one engine session, a headless driver and the matrix editor for both benchmarks, which
// differ only in whether an edit and an Update follow each fetch. The editor's commands go through
// the environment's run port to the same session that MakeMatrix uses, so it finds the matrix made
// there. FetchAndUpdate makes the matrix and shows the form before the timed loop, then unloads
// the forms.
struct matrix_bench_type {
    // The order of the fields matters: env is built on the session and the editor on env, and
    // destruction runs the other way.
    FrontSession session;
    std::unique_ptr<ui::UiDriver> driver = std::make_unique<ui::UiDriver>();
    std::unique_ptr<quorin::frontend::dialogs::DialogEnvironment> env;
    std::shared_ptr<editors::MatrixEditor> editor;
    matrix_bench_type() {
        env = std::make_unique<quorin::frontend::dialogs::DialogEnvironment>(session.session());
        // The callback keeps this pointer, so the object must stay where it was built; the static
        // in Bench() sees to that.
        env->ports.run = [this](const std::string& command, int flags, bool& failed) {
            return quorin::bench::RunDialogCommand(session.session(), command, flags, failed);
        };
        editor = editors::RegisterMatrixEditor(*env);
        // Every box takes its default button.
        quorin::platform::SetMessageBoxPresenter(
            [](const std::string&, const std::string&, std::uint32_t style) {
                return quorin::platform::DefaultAnswer(style);
            });
    }
    // A 100 x 80 matrix BIGM of values with two decimals.
    bool MakeMatrix() {
        std::string command = "MATRIX BIGM = ";
        for (int r = 1; r <= 100; ++r) {
            // Rows are joined with ||, giving [2.25,3.25,...,81.25]||[3.25,...] and ending at
            // 180.25.
            command += r > 1 ? "||[" : "[";
            for (int c = 1; c <= 80; ++c)
                command += (c > 1 ? "," : "") + std::to_string(r + c) + ".25";
            command += "]";
        }
        command += ";";
        std::int16_t mode = 0;
        const std::string out = quorin::frontend::ExecuteCommand(
            session.session(), command, quorin::frontend::ExecuteNoEcho, mode);
        if (mode != 0) std::fprintf(stderr, "%s\n", out.substr(0, 400).c_str());
        return mode == 0;
    }
};

// Built on the first call and then shared, so the engine's start stays out of the timed loops.
matrix_bench_type& Bench() {
    static matrix_bench_type bench;
    return bench;
}

void FetchAndUpdate(benchmark::State& state, bool update) {
    matrix_bench_type& b = Bench();
    if (!b.session.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    // Made anew on each call, so edits written back by an earlier run do not carry over.
    if (!b.MakeMatrix()) {
        state.SkipWithError("the engine refused the matrix");
        return;
    }
    ui::App().LoadForm(editors::MatrixEditFormName).Show();
    for (auto _ : state) {
        if (!b.editor->Fetch("BIGM")) {
            state.SkipWithError("the fetch failed");
            break;
        }
        // The edit comes after the fetch, which fills the grid. Both the edit and Update are
        // timed, so the gap between the two benchmarks is their joint cost.
        if (update) {
            // Every cell typed anew, so that Update writes the grid's texts.
            ui::App()
                .FindForm(editors::MatrixEditFormName)
                ->Get<ui::Grid>("MyGrid")
                .SetTextMatrix(1, 1, "7.5");
            b.editor->Update();
        }
    }
    ui::App().UnloadAll();
    // 100 rows by 80 columns; keep it in step with the loops in MakeMatrix.
    state.counters["cells"] = 8000;
}

void BM_MatrixFetch(benchmark::State& state) {
    FetchAndUpdate(state, false);
}
void BM_MatrixFetchAndUpdate(benchmark::State& state) {
    FetchAndUpdate(state, true);
}
BENCHMARK(BM_MatrixFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixFetchAndUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
