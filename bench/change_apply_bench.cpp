// The change tool's Change over a real engine: every row of the grid holds an entry, so each
// row is one exchange (its SERIES command), then the whole column once more and the two
// function columns. 40 rows (ten years of quarters) and 120 rows (thirty years).
#include <benchmark/benchmark.h>

#include <string>

#include "front_session.h"
#include "modeldrv/app/session_engine.h"
#include "modeldrv/core/change_tool.h"

namespace {

using namespace quorin;

// Takes every message box silently.
class QuietPresenter : public modeldrv::DriverPresenter {
  public:
    // Info, warning and error boxes all write to the same field, so it holds only the latest text;
    // the benchmark adds it to its failure message.
    void ShowInfo(const std::string& text, const std::string&) override { last = text; }
    void ShowWarning(const std::string& text, const std::string&) override { last = text; }
    void ShowError(const std::string& text, const std::string&) override { last = text; }
    // Questions get a fixed "no", so a run never waits for a person.
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    void ShowStatus(const std::string&) override {}
    void SetOutputText(const std::string&) override {}
    std::string AskSimulationBank() override { return modeldrv::SimBankClose; }
    void RefreshModelMenus(bool) override {}
    int ChooseModelSystem() override { return -1; }
    std::string last;
};

// The session, series, view and grid are built once, before the timed loop, and every pass reuses
// them. A failed setup step skips the benchmark and returns before anything is timed.
void BM_ApplyChanges(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    bench::FrontSession front;
    if (!front.ok()) {
        state.SkipWithError("no engine session");
        return;
    }
    modeldrv::SessionEngine engine(front.session());
    // Four rows make a year: 40 rows give 2000 + 10 - 1 = 2009, so the period 2000Q1 to 2009Q4 has
    // one quarter per value. A row count that is not a multiple of four would leave more values
    // than quarters.
    const int last_year = 2000 + rows / 4 - 1;
    std::string values;
    for (int r = 0; r < rows; ++r)
        values += (r > 0 ? "," : "") + std::to_string(100 + r);
    const std::string setup = "SET FREQUENCY QUARTERLY;SET PERIOD 2000Q1 " +
                              std::to_string(last_year) + "Q4;SERIES WORK:BASELINE = " + values +
                              ";SERIES WORK:_CHANGE._TEMP = " + values +
                              ";ASSIGN <GLOBAL> MODFREQ Q;";
    if (engine.Execute(setup).Failed()) {
        state.SkipWithError("cannot make the series");
        return;
    }
    modeldrv::period_range_type range;
    std::string text;
    // The range comes from the engine's own export of the baseline and is handed to the tool
    // below; the exported text is not used.
    if (!engine.ExportRange("WORK:BASELINE", "NA", 2, 124, range, text)) {
        state.SkipWithError("cannot export the baseline");
        return;
    }
    QuietPresenter presenter;
    modeldrv::series_view_state_type view;
    view.ModelFrequency = "Q";
    view.ViewFrequency = "Q";
    view.FirstPeriod = "2000Q01";
    view.LastPeriod = std::to_string(last_year) + "Q04";
    modeldrv::change_tool_state_type tool;
    tool.baseline = "WORK:BASELINE";
    tool.decimals = 2;
    tool.range = range;
    tool.function = 2;  // PCH
    tool.method = 1;    // INCREASE
    for (int r = 0; r < rows; ++r) {
        modeldrv::change_row_type row;
        // Row 5 gets the label 200102 (2000 + 5 / 4, then 5 % 4 + 1) and the base 105.00, matching
        // the value stored for that quarter and the tool's two decimals.
        row.label = std::to_string(2000 + r / 4) + "0" + std::to_string(r % 4 + 1);
        row.base = std::to_string(100 + r) + ".00";
        row.solution = row.base;
        tool.grid.rows.push_back(row);
    }
    for (auto _ : state) {
        // Refilled inside the loop so that each pass starts with an entry in every row, whatever
        // the last one left in the grid.
        for (auto& row : tool.grid.rows)
            row.entry = "1";
        if (!modeldrv::ApplyChanges(engine, presenter, tool, view)) {
            state.SkipWithError(("Change failed: " + presenter.last).c_str());
            return;
        }
    }
    state.counters["rows"] = rows;
    // Counting rows, not passes, makes the rates for 40 and 120 rows comparable.
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ApplyChanges)->Arg(40)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
