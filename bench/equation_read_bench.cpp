// The equation reader against a real engine: a fitted equation of 15 terms (the left side and
// 14 right-hand-side terms, the most an equation holds) dumped by the engine into its key
// file, the file read and parsed into the definition the equation dialogs show; beside it the
// parse alone of the same file's text. Recorded (Release, shared machine): the whole read
// 0.35 ms (0.12 ms of it in this process), the parse alone 11 us.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "client/srv_dialog_words.h"
#include "front_session.h"
#include "frontend/dialogs/equations/equation_text.h"
#include "frontend/session/execute_loop.h"

namespace {

using namespace quorin;

using bench::RunDialogCommand;

class EquationBench {
  public:
    EquationBench() {
        if (!engine_.ok()) return;
        frontend::InitExecutor(session_);
        session_.folder = engine_.folder();
        // The engine shares this machine's files.
        session_.server_type = 8;
        run_ = [this](const std::string& command, int flags, bool& failed) {
            return RunDialogCommand(session_, command, flags, failed);
        };
        std::vector<std::string> setup = {"SET FREQUENCY QUARTERLY;", "SET PERIOD 1960Q1 1999Q4;"};
        std::string terms;
        for (int i = 1; i <= 14; ++i) {
            setup.push_back("SERIES X" + std::to_string(i) + " = RANDU(" + std::to_string(i) +
                            ");");
            terms += (i > 1 ? ", X" : "X") + std::to_string(i);
        }
        setup.push_back("SERIES Y = RANDU(99);");
        setup.push_back("EQUATION <AUTOFIT=NO> BENCHEQ15 'fifteen' Y = " + terms + ";");
        setup.push_back("FIT;");
        bool failed = false;
        for (const std::string& command : setup) {
            RunDialogCommand(session_, command,
                             frontend::ExecuteNoEcho | frontend::ExecuteNoHistory, failed);
            if (failed) break;
        }
        ready_ = !failed;
    }
    bool ready() const { return ready_; }
    frontend::ServerSession& session() { return session_; }
    const frontend::dialogs::CommandRunner& run() const { return run_; }

  private:
    bench::FrontSession engine_;
    frontend::ServerSession& session_ = engine_.session();
    frontend::dialogs::CommandRunner run_;
    bool ready_ = false;
};

EquationBench& Bench() {
    static EquationBench bench;
    return bench;
}

void BM_ReadEquationDefinition15Terms(benchmark::State& state) {
    EquationBench& b = Bench();
    if (!b.ready()) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        frontend::dialogs::EquationDefinition def;
        if (!frontend::dialogs::ReadEquationDefinition(b.session(), b.run(), "BENCHEQ15", def) ||
            def.Nrhs != 14) {
            state.SkipWithError("not read");
            return;
        }
        benchmark::DoNotOptimize(def);
    }
}
BENCHMARK(BM_ReadEquationDefinition15Terms)->Unit(benchmark::kMillisecond);

void BM_ParseEquationDump15Terms(benchmark::State& state) {
    EquationBench& b = Bench();
    if (!b.ready()) {
        state.SkipWithError("no engine");
        return;
    }
    bool failed = false;
    const std::string path = frontend::dialogs::EquationDumpPath(b.session(), "BENCHEQ1");
    b.run()("DUMP WQUORIN EQUATION BENCHEQ15 " + path + ";", frontend::ExecuteNoEcho, failed);
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string file = text.str();
    for (auto _ : state) {
        frontend::dialogs::EquationDefinition def;
        frontend::dialogs::ParseEquationDump(file, def);
        benchmark::DoNotOptimize(def);
    }
}
BENCHMARK(BM_ParseEquationDump15Terms)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
