// The search window against a real engine: a bank of 2,000 series of which 600 carry the label
// word searched for; from the Search button to the grid filled with its 250 rows and the first
// row's index entry shown. Reset, which returns the window to its bank search, is left out of
// the time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "client/srv_dialog_words.h"
#include "front_session.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/dialogs/reports/report_dialogs.h"
#include "frontend/dialogs/reports/report_texts.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_session.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace {

using namespace quorin;

constexpr int BankObjects = 2000;
constexpr int Labelled = 600;

using bench::RunDialogCommand;

// One local engine for the program with the bank filled, and the search window's design.
class SearchBench {
  public:
    SearchBench() {
        if (!engine_.ok()) return;
        frontend::InitExecutor(session_);
        bool failed = false;
        RunDialogCommand(session_, "SET DATABANK LIMIT 20000;", frontend::ExecuteNoEcho, failed);
        std::string batch;
        for (int i = 0; i < BankObjects && !failed; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "SERIES S%05d LABEL '%s %d' = 1, 2;", i,
                          i < Labelled ? "price index" : "volume", i);
            batch += line;
            if ((i + 1) % 250 == 0) {
                RunDialogCommand(session_, batch,
                                 frontend::ExecuteNoEcho | frontend::ExecuteNoHistory, failed);
                batch.clear();
            }
        }
        if (failed) return;
        env_.ports.run = [this](const std::string& command, int flags, bool& f) {
            return RunDialogCommand(session_, command, flags, f);
        };
        frontend::dialogs::RegisterSelectorForms(env_);
        frontend::dialogs::RegisterSearchForm(env_);
        ready_ = true;
    }
    // The windows go before the engine is stopped.
    ~SearchBench() { ui::App().UnloadAll(); }
    SearchBench(const SearchBench&) = delete;
    SearchBench& operator=(const SearchBench&) = delete;

    bool ready() const { return ready_; }

  private:
    bench::FrontSession engine_;
    frontend::ServerSession& session_ = engine_.session();
    frontend::dialogs::DialogEnvironment env_{session_};
    bool ready_ = false;
};

SearchBench& Bench() {
    static SearchBench bench;
    return bench;
}

void BM_SearchToFilledGrid(benchmark::State& state) {
    if (!Bench().ready()) {
        state.SkipWithError("no engine");
        return;
    }
    ui::Form& form = ui::App().LoadForm(frontend::dialogs::SearchFormName);
    form.Show();
    ui::Control& search = form.Get("btnSearch");
    ui::Control& reset = form.Get("btnReset");
    const auto& grid = form.Get<ui::Spread>("Spread");
    const auto& index = form.Get<ui::TextBox>("txtIndex");
    for (auto _ : state) {
        state.PauseTiming();
        reset.events.Click();
        form.Get<ui::TextBox>("txtKey1").SetText("price");
        state.ResumeTiming();
        search.events.Click();
    }
    if (grid.max_rows() != frontend::dialogs::SearchRows || grid.GetText(2, 250).empty() ||
        index.text().empty()) {
        state.SkipWithError(("rows " + std::to_string(grid.max_rows())).c_str());
        return;
    }
    state.SetItemsProcessed(state.iterations() * frontend::dialogs::SearchRows);
    ui::App().Unload(form);
}
BENCHMARK(BM_SearchToFilledGrid)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
