// The graph editor's engine session: round trips of a trivial command through
// QuorinConnection::Execute (the reply-mode loop, the wait dialog around the call, fresh
// buffers each exchange) beside the bare client-link call on the same engine and handle.
// BM_EditToRedraw times what a style edit of one open graph costs until the graph window shows
// it again: the hand-off, the fetch of its 10 series of 2,000 observations from the engine and
// the drawing on the window's offscreen picture.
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
#include "graph/editor/chartex_state.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/quorin_connection.h"
#include "graph/editor/spec/graph_file.h"
#include "platform/ui/headless.h"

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
    chart::QuorinConnection& connection() { return *connection_; }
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

// One graph of ten business-day series of 2,000 observations open in a headless graph window.
class EditedGraph {
  public:
    EditedGraph() {
        std::string result;
        std::string setup = "SET FREQ DAILY MONDAY - FRIDAY; SET PERIOD 1990:1:1 1997:8:29;";
        for (int i = 0; i < 10; ++i)
            setup += " SERIES S" + std::to_string(i) + " = RANDU(" + std::to_string(i + 1) + ");";
        if (!Session().connection().Execute(setup, result, false) ||
            result.find("**") != std::string::npos)
            return;
        driver_.SetFailureSink([this](const std::string&) { failed_ = true; });
        if (graBegin(&state_.sessionHandle) != 0) return;
        state_.connection = &Session().connection();
        graphs_ = std::make_unique<chart::OpenGraphs>(state_);
        chart::GraphSpecType spec;
        chart::setGraphSpecDefaults(spec, graphs_->defaultsSource());
        chart::DataSpecType& data = spec.data;
        data.seriesCount = 10;
        data.seriesGroups[1].count = 10;
        data.plotGroups[0].styleCount = 10;
        data.styleCount = 10;
        for (int i = 0; i < 10; ++i) {
            data.series[i] = chart::SeriesSpecType{chart::True, "S" + std::to_string(i), ""};
            data.styles[i] = data.styles[0];
        }
        const std::string path = config_.path() + "/ten.gra";
        if (!chart::writeGraphFile(path, spec).ok()) return;
        graphs_->openGraphFile(path);
        ready_ = graphs_->graphs.size() == 1 && graphs_->graphs[0].DataHandle != 0 &&
                 graphs_->windows[0].ViewHandle != 0 && !failed_;
    }
    ~EditedGraph() {
        graphs_.reset();
        if (state_.sessionHandle != 0) graEnd(state_.sessionHandle);
    }
    EditedGraph(const EditedGraph&) = delete;
    EditedGraph& operator=(const EditedGraph&) = delete;

    bool ok() const { return ready_ && !failed_; }
    // A line colour edited, and the graph handed off, fetched and drawn again.
    bool Edit() {
        chart::OpenGraphType& graph = graphs_->graphs[0];
        graph.Spec.data.styles[0].lineColor ^= 0x00FF00;
        graphs_->markGraphChanged();
        return graph.DataHandle != 0 && graphs_->windows[0].IsDrawn && !failed_;
    }

  private:
    bench::RunFolder config_;
    ui::UiDriver driver_;
    chart::ChartexState state_;
    std::unique_ptr<chart::OpenGraphs> graphs_;
    bool ready_ = false;
    bool failed_ = false;
};

void BM_EditToRedraw(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    EditedGraph graph;
    if (!graph.ok()) return state.SkipWithError("the graph did not open and draw");
    for (auto _ : state)
        if (!graph.Edit()) return state.SkipWithError("the edited graph was not drawn");
    state.SetLabel("aim: under 100 ms");
}
BENCHMARK(BM_EditToRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
