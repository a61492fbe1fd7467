// The version listing of the update dialog against a real engine: a bank with 200 versions
// that hold a series each (and one that holds only a matrix), listed as the dialog lists them,
// the bank's versions and then one series listing per version. Recorded (Release, shared
// machine under a load of 18): 12.4 ms a listing of the 201 versions, 5.6 ms of it in this
// process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_util.h"
#include "front_session.h"
#include "frontend/dialogs/series_ops/series_ops_dialogs.h"
#include "frontend/session/execute_loop.h"

namespace {

using namespace quorin;

using bench::RunDialogCommand;

constexpr int Versions = 200;

class UpdateBench {
  public:
    UpdateBench() {
        if (!engine_.ok()) return;
        frontend::InitExecutor(session_);
        session_.folder = engine_.folder();
        bool failed = false;
        const int flags = frontend::ExecuteNoEcho | frontend::ExecuteNoHistory;
        RunDialogCommand(session_, "SET FREQUENCY ANNUAL; SET PERIOD 2000 2003;", flags, failed);
        for (int v = 1; v <= Versions && !failed; ++v) {
            char name[16];
            std::snprintf(name, sizeof name, "V%03d", v);
            RunDialogCommand(session_, std::string("SERIES X.") + name + " = 1, 2, 3, 4;", flags,
                             failed);
        }
        if (!failed) RunDialogCommand(session_, "MATRIX <VERSION=M1> A = I(2);", flags, failed);
        ready_ = !failed;
    }
    bool ready() const { return ready_; }
    frontend::ServerSession& session() { return session_; }

  private:
    bench::FrontSession engine_;
    frontend::ServerSession& session_ = engine_.session();
    bool ready_ = false;
};

void BM_UpdateVersionListing200(benchmark::State& state) {
    static UpdateBench bench;
    if (!bench.ready()) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        bool empty = false;
        const auto held =
            frontend::dialogs::VersionsHoldingSeries(bench.session(), "WORK", empty, nullptr);
        if (held.size() != Versions) {
            state.SkipWithError("not listed");
            break;
        }
        benchmark::DoNotOptimize(held.data());
    }
    state.counters["versions"] = Versions;
}
BENCHMARK(BM_UpdateVersionListing200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
