// The object selector's Find against a real engine: a bank of 10,000 series of which 1,500
// carry the label word searched for; from the Find button to the filled list of the selector's
// window (the search, the scratch list read back, the list filled), beside the search command
// alone on the same session.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_util.h"
#include "client/srv_dialog_words.h"
#include "client/srvlink.h"
#include "client/wq_session.h"
#include "front_session.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_session.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace {

using namespace quorin;

constexpr int BankObjects = 10000;
constexpr int Labelled = 1500;

using bench::RunDialogCommand;

// One local engine for the program with the bank filled, and the selector's window loaded.
class SelectorBench {
  public:
    SelectorBench() {
        if (!engine_.ok()) return;
        frontend::InitExecutor(session_);
        // The bank's name lists are limited to 500 names unless raised.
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
        request_ = {2, 0, 6, "", ""};
        ready_ = true;
    }
    // The windows go before the engine is stopped.
    ~SelectorBench() { ui::App().UnloadAll(); }
    SelectorBench(const SelectorBench&) = delete;
    SelectorBench& operator=(const SelectorBench&) = delete;

    bool ready() const { return ready_; }
    frontend::ServerSession& session() { return session_; }
    frontend::dialogs::DialogEnvironment& env() { return env_; }
    frontend::dialogs::SelectorRequest& request() { return request_; }

  private:
    bench::FrontSession engine_;
    frontend::ServerSession& session_ = engine_.session();
    frontend::dialogs::DialogEnvironment env_{session_};
    frontend::dialogs::SelectorRequest request_;
    bool ready_ = false;
};

SelectorBench& Bench() {
    static SelectorBench bench;
    return bench;
}

// The Find button of the loaded selector: search, scratch list, list filled.
void BM_SelectorFindToFilledList(benchmark::State& state) {
    SelectorBench& b = Bench();
    if (!b.ready()) {
        state.SkipWithError("no engine");
        return;
    }
    // The window is shown without its modal loop, which the pick would run.
    auto& form = frontend::dialogs::LoadObjectSelector(b.env(), b.request());
    form.Show();
    form.Get<ui::TextBox>("txtKeywords").SetText("price");
    ui::Control& find = form.Get("btnFind");
    auto& list = form.Get<ui::ListBox>("lstObject", 1);
    for (auto _ : state)
        find.events.Click();
    if (list.list_count() != Labelled) {
        state.SkipWithError(("found " + std::to_string(list.list_count())).c_str());
        return;
    }
    state.SetItemsProcessed(state.iterations() * Labelled);
    ui::App().Unload(form);
}
BENCHMARK(BM_SelectorFindToFilledList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The search command alone, as Find sends it.
void BM_SearchCommandAlone(benchmark::State& state) {
    SelectorBench& b = Bench();
    if (!b.ready()) {
        state.SkipWithError("no engine");
        return;
    }
    frontend::dialogs::SelectorSearch search{"Series", "WORK", "A", "*", "price", "", ""};
    std::string criteria;
    frontend::dialogs::BuildSearchCriteria(search, criteria);
    const std::string command = frontend::dialogs::BuildFindCommand(search, criteria, "*");
    for (auto _ : state) {
        bool failed = false;
        RunDialogCommand(
            b.session(), command,
            frontend::ExecuteNoEcho | frontend::ExecuteNoHistory | frontend::ExecuteNoOutput,
            failed);
        if (failed) {
            state.SkipWithError("search failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * Labelled);
}
BENCHMARK(BM_SearchCommandAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
