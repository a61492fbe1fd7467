// The change tool's edit of one cell against a real engine: the one-value SERIES command into
// the temporary series and the compute of its transformation over that one period, as the
// tool sends them on Enter. Aim: under 20 ms a cell. Recorded (Release, shared machine):
// 0.61 ms a cell (0.14 ms of it in this process).
#include <benchmark/benchmark.h>

#include <string>

#include "front_session.h"
#include "frontend/dialogs/models/result_windows.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"

namespace {

using namespace quorin;

class ChangeCellBench {
  public:
    ChangeCellBench() {
        if (!engine_.ok()) return;
        frontend::InitExecutor(session_);
        session_.folder = engine_.folder();
        bool failed = false;
        for (const char* command :
             {"SET FREQUENCY QUARTERLY;", "SET PERIOD 1990Q1 2009Q4;", "SERIES C.A = RANDU(7);"}) {
            bench::RunDialogCommand(session_, command,
                                    frontend::ExecuteNoEcho | frontend::ExecuteNoHistory, failed);
            if (failed) return;
        }
        std::vector<std::string> row(80, "1.00");
        bench::RunDialogCommand(session_, frontend::dialogs::TempSeriesCommand("QUARTERLY", row),
                                frontend::ExecuteNoEcho | frontend::ExecuteNoHistory, failed);
        std::int16_t status = 0;
        std::int32_t f = 0, p1 = 0, p2 = 0;
        frontend::ServerExport(session_, "C.A", "NA", 2, 232, 0, 0, 0, f, p1, p2, status);
        frequency_ = f;
        first_ = p1;
        ready_ = !failed && status == 0;
    }
    bool ready() const { return ready_; }
    // One committed edit in the tenth column.
    bool Edit(double value) {
        bool failed = false;
        const std::string text = frontend::dialogs::FormatValue(value, 2);
        bench::RunDialogCommand(
            session_,
            frontend::dialogs::OneValueCommand(
                "QUARTERLY", frontend::dialogs::ChangeDateText("199203", "QUARTERLY"), text) +
                ";",
            frontend::ExecuteNoEcho | frontend::ExecuteNoHistory, failed);
        if (failed) return false;
        std::int32_t cf = 0, c1 = 0, c2 = 0;
        std::int16_t i1 = 0, i2 = 0, count = 0, status = 0;
        const std::int32_t period = first_ + 9;
        frontend::ServerCompute(session_, "DIFF(_CHANGE._TEMP);", "NA", 2, frequency_, period,
                                period, cf, c1, c2, i1, i2, count, status);
        return status == 0;
    }

  private:
    bench::FrontSession engine_;
    frontend::ServerSession& session_ = engine_.session();
    std::int32_t frequency_ = 0, first_ = 0;
    bool ready_ = false;
};

void BM_ChangeToolCellEdit(benchmark::State& state) {
    static ChangeCellBench bench;
    if (!bench.ready()) {
        state.SkipWithError("no engine");
        return;
    }
    double value = 1.0;
    for (auto _ : state) {
        if (!bench.Edit(value)) {
            state.SkipWithError("edit refused");
            return;
        }
        value += 0.5;
    }
}
BENCHMARK(BM_ChangeToolCellEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
