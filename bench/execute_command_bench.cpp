// The front end's execute path against a real engine started over the inherited pipe: round
// trips of a trivial command through ExecuteCommand (cleaning, history, echo, the scratch log,
// the wait hook) beside bare SrvExecute on the same session in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/srvlink.h"
#include "front_session.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_session.h"

namespace {

using quorin::frontend::ExecuteCommand;
using quorin::frontend::ServerSession;

using quorin::bench::FrontSession;

FrontSession& Session() {
    static FrontSession session;
    return session;
}

void BM_BareSrvExecute(benchmark::State& state) {
    FrontSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    std::vector<char> output(8193), request(16385);
    for (auto _ : state) {
        std::int16_t mode = -1;
        const SrvResultCode r = SrvExecute(&s.session().handle, "TELL 'x';", 8192, output.data(),
                                           16384, request.data(), &mode);
        if (r != 0 || mode != 0) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSrvExecute)->Unit(benchmark::kMicrosecond);

void BM_ExecuteCommand(benchmark::State& state) {
    FrontSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        std::string command = "TELL 'x';";
        std::int16_t mode = -1;
        benchmark::DoNotOptimize(ExecuteCommand(s.session(), command, 0, mode));
        if (mode != 0) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecuteCommand)->Unit(benchmark::kMicrosecond);

// The same without the wait dialog's blocking period, to show what that costs.
void BM_ExecuteCommandNoWait(benchmark::State& state) {
    FrontSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state) {
        std::string command = "TELL 'x';";
        std::int16_t mode = -1;
        s.session().no_wait = true;
        benchmark::DoNotOptimize(ExecuteCommand(s.session(), command, 0, mode));
        if (mode != 0) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecuteCommandNoWait)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
