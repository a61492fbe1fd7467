// The tables program's Retrieve against a real engine started over the inherited pipe: a
// 120 x 50 table with 10, 50 and 100 per cent of its rows defined (every column dated) is
// written in its definitions-only form, computed by the engine's FSTABLES and its data file
// placed into the grid, as Retrieve does it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>

#include "bench_util.h"
#include "client/srvlink.h"
#include "client/wait_box.h"
#include "client/wq_session.h"
#include "front_session.h"
#include "frontend/session/text_routines.h"
#include "tables/app/engine_link.h"
#include "tables/core/engine_exchange.h"
#include "tables/core/table_file.h"

namespace {

using namespace quorin::tables;

using Engine = quorin::bench::FrontSession;

Engine& TheEngine() {
    // Each step waits in a blocking period; a benchmark has no window to show the wait in, and
    // the engine, stopped as the process ends, must not reach for one.
    static quorin::client::WaitView* const no_view = quorin::client::SetWaitView(nullptr);
    (void)no_view;
    static Engine engine;
    return engine;
}

class Cells : public GridCells {
  public:
    std::string Text(int r, int c) const override {
        auto it = cells_.find({r, c});
        return it == cells_.end() ? "" : it->second;
    }
    void SetText(int r, int c, const std::string& t) override { cells_[{r, c}] = t; }
    std::size_t size() const { return cells_.size(); }

  private:
    std::map<std::pair<int, int>, std::string> cells_;
};

void BM_Retrieve(benchmark::State& state) {
    Engine& engine = TheEngine();
    if (!engine.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    SrvEngineLink link(engine.handle());
    ExchangePort port;
    port.InfoBox = [&state](const std::string& text) { state.SkipWithError(text.c_str()); };
    port.ErrorBox = port.InfoBox;
    EngineExchange exchange(link, {true, false, engine.folder()}, port);
    std::string values = "SERIES X = 1";
    for (int i = 2; i <= MaxTableColumns; ++i)
        values += ", " + std::to_string(i);
    for (const std::string& command :
         {std::string("SET FREQ MONTHLY;"), std::string("SET PERIOD 1990M1 1994M2;"), values + ";"})
        if (!exchange.ExecuteEngineCommand(command).Succeeded()) {
            state.SkipWithError("setup failed");
            return;
        }
    TableDocument doc;
    const int rows = static_cast<int>(state.range(0)) * MaxTableRows / 100;
    for (int r = 1; r <= rows; ++r) {
        doc.Row(1, r).Expression = "X*" + std::to_string(r);
        doc.Row(1, r).DateGroup = 1;
        doc.Row(1, r).Decimals = 2;
    }
    for (int c = 1; c <= MaxTableColumns; ++c) {
        doc.Column(1, c).Expression =
            std::to_string(1990 + (c - 1) / 12) + "M" + std::to_string((c - 1) % 12 + 1);
        doc.Column(1, c).LabelGroup = 1;
    }
    const std::string table = exchange.ScratchPath(RetrieveTableScratch);
    std::size_t filled = 0;
    for (auto _ : state) {
        TableDocument copy = doc;
        if (!WriteTableFile(copy, table, true).ok) {
            state.SkipWithError("table not written");
            return;
        }
        const ExchangeOutcome out = exchange.ExecuteEngineCommand(
            "TABLES <GO> FSTABLES USING " + quorin::frontend::QuotePathIfNeeded(table) + ";",
            {table});
        Cells cells;
        if (!out.Succeeded() || out.Reply.empty() || !ImportTextFile(out.Reply, doc, cells)) {
            state.SkipWithError("retrieve failed");
            return;
        }
        filled = cells.size();
        ::unlink(out.Reply.c_str());
    }
    state.counters["cells"] = static_cast<double>(filled);
}
BENCHMARK(BM_Retrieve)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
