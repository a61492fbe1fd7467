// The graph editor's engine session: round trips of a trivial command through
// QuorinConnection::Execute (the reply-mode loop, the wait dialog around the call, fresh
// buffers each exchange) beside the bare client-link call on the same engine and handle.
// Benchmarks are interleaved at random (--benchmark_enable_random_interleaving=true) and
// repeated, and the medians compared.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "client/srvlink.h"
#include "client/wait_box.h"
#include "frontend/session/profile_store.h"
#include "graph/editor/quorin_connection.h"

namespace {

using namespace quorin;

class ChartSession {
  public:
    ChartSession() : folder_(QUORIN_SUPPORT_DIR) {
        ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        frontend::ProfileWriteString("WindowsLogin", "ProgramName", QUORIN_SQUOR32,
                                     frontend::ProfileFileName);
        connection_ = std::make_unique<chart::QuorinConnection>();
        connection_->SetIsShared(false);
        connection_->Connect(true);
    }
    ~ChartSession() {
        if (connection_) connection_->Disconnect(true);
    }
    ChartSession(const ChartSession&) = delete;
    ChartSession& operator=(const ChartSession&) = delete;

    bool ok() const { return connection_ && connection_->IsConnected(); }
    bool Execute() {
        std::string result;
        return connection_->Execute("TELL 'x';", result, false) && result == "x\r\n";
    }
    bool Bare() {
        SrvHandle* handle = nullptr;
        connection_->GetHSRV(handle);
        std::int16_t mode = -1;
        return SrvExecute(&handle, "TELL 'x';", static_cast<std::uint16_t>(output_.size()),
                          output_.data(), static_cast<std::uint16_t>(reply_.size()), reply_.data(),
                          &mode) == 0 &&
               mode == 0;
    }

  private:
    bench::RunFolder config_;
    bench::SessionFolder folder_;
    std::unique_ptr<chart::QuorinConnection> connection_;
    std::vector<char> output_ = std::vector<char>(8192);
    std::vector<char> reply_ = std::vector<char>(chart::ReplyAreaSize);
};

ChartSession& Session() {
    static ChartSession session;
    return session;
}

void BM_BareSrvExecute(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    for (auto _ : state)
        if (!Session().Bare()) state.SkipWithError("SrvExecute failed");
}
BENCHMARK(BM_BareSrvExecute)->Unit(benchmark::kMicrosecond);

void BM_SessionExecute(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    for (auto _ : state)
        if (!Session().Execute()) state.SkipWithError("Execute failed");
    state.SetLabel("aim: within 1.2x BM_BareSrvExecute");
}
BENCHMARK(BM_SessionExecute)->Unit(benchmark::kMicrosecond);

// The same with no wait dialog behind the blocking periods: what the dialog's making and
// unmaking costs each command.
void BM_SessionExecuteNoWaitView(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    client::WaitView* previous = client::SetWaitView(nullptr);
    for (auto _ : state)
        if (!Session().Execute()) state.SkipWithError("Execute failed");
    client::SetWaitView(previous);
}
BENCHMARK(BM_SessionExecuteNoWaitView)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
