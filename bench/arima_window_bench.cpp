// The ARIMA window against a real engine started over the inherited pipe, its window headless:
// one Execute over 400 quarterly observations, an ARIMA(2,1,0) equation with a transfer series
// defined, normalized and fitted (EQUATION, NORMALIZE, FIT), the periods per year asked of the
// engine in between. Recorded (Release, shared machine under a load of 29): 4.0 ms an Execute,
// 0.46 ms of it in this process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench_util.h"
#include "front_session.h"
#include "frontend/dialogs/equations/equation_dialogs.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/session/execute_loop.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace {

namespace dialogs = quorin::frontend::dialogs;
namespace ui = quorin::ui;

struct arima_bench_type {
    quorin::bench::FrontSession session;
    std::unique_ptr<ui::UiDriver> driver = std::make_unique<ui::UiDriver>();
    std::unique_ptr<dialogs::DialogEnvironment> env;
    int boxes = 0;
    arima_bench_type() {
        env = std::make_unique<dialogs::DialogEnvironment>(session.session());
        env->ports.run = [this](const std::string& command, int flags, bool& failed) {
            return quorin::bench::RunDialogCommand(session.session(), command, flags, failed);
        };
        dialogs::RegisterEquationDialogs(*env);
        // A box means the run failed; it is counted and takes its default button.
        quorin::platform::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string&, std::uint32_t style) {
                ++boxes;
                std::fprintf(stderr, "%s\n", text.c_str());
                return quorin::platform::DefaultAnswer(style);
            });
    }
    // Y and X over 1950Q1 to 2049Q4: Y built from its own lag, a drift and X.
    bool MakeData() {
        bool failed = false;
        for (const char* command :
             {"SET FREQUENCY QUARTERLY;", "SET PERIOD 1950Q1 2049Q4;", "SERIES E = RANDU(7) - .5;",
              "SERIES X = RANDU(3) * 10;", "SERIES Y = 100;", "SET PERIOD 1950Q2 2049Q4;",
              "SERIES Y = Y[-1] + .5 + .3 * X + E;", "SET PERIOD 1951Q1 2049Q4;"}) {
            quorin::bench::RunDialogCommand(session.session(), command,
                                            quorin::frontend::ExecuteNoEcho, failed);
            if (failed) {
                std::fprintf(stderr, "refused: %s\n", command);
                return false;
            }
        }
        return true;
    }
};

arima_bench_type& Bench() {
    static arima_bench_type bench;
    return bench;
}

void BM_ArimaExecute400Observations(benchmark::State& state) {
    arima_bench_type& b = Bench();
    if (!b.session.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    if (!b.MakeData()) {
        state.SkipWithError("the engine refused the data");
        return;
    }
    ui::Form& form = ui::App().LoadForm(dialogs::ArimaFormName);
    form.Show();
    for (auto _ : state) {
        form.SetWindowState(ui::WindowNormal);
        dialogs::SetText(form, "txtName", "BENCHARIMA");
        dialogs::SetText(form, "txtDependent", "Y");
        dialogs::SetText(form, "txtTransferSeries", "X");
        dialogs::SetText(form, "txtAR", "1,2", 0);
        form.Get<ui::ComboBox>("cmbLagValue", 0).SetListIndex(1);
        form.Get("btnExecute").events.Click();
        if (b.boxes != 0 || form.window_state() != ui::WindowMinimized) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    ui::App().UnloadAll();
}
BENCHMARK(BM_ArimaExecute400Observations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
