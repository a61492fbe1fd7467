// The batch graph object against a real engine: one graph of a page request (two series of 400
// monthly observations fetched from the engine) drawn to an EPS file, and drawn into the
// window's picture (the pixels a PNG of the window holds). Timed: one request read, its series
// fetched, the graph drawn and delivered. A Release build on the shared 8-core machine
// gave: to EPS 177 ms (a 108 kB file), into the window's 576 x 384 picture 64 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "client/srvlink.h"
#include "client/wait_box.h"
#include "graph/batch/batch_graph.h"
#include "platform/com/handles.h"

namespace {

using namespace quorin::graph;

const char* const kGraph =
    " USING plain ELEMENT 'A' ELEMENT 'B' FREQUENCY M PERIOD 1970:01:01 2003:04:30;";

class BatchSession {
  public:
    BatchSession() {
        if (folder_.path().empty() || ::chdir(folder_.path().c_str()) != 0) return;
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        std::error_code error;
        std::filesystem::copy_file(QUORIN_GRA_FIXTURES "/page_graph.gra", "plain.gra", error);
        if (error || SrvStartup() != 0) return;
        quorin::client::SetWaitView(nullptr);
        if (SrvConnect("dos", "", "", "", nullptr, nullptr, nullptr, QUORIN_SQUOR32, &handle_) != 0)
            return;
        token_ = quorin::com::HandleOf<SrvHandle*>(&handle_);
        ok_ = Execute("SET FREQ MONTHLY; SET PERIOD 1970:1 2003:4;") &&
              Execute("SERIES A = RANDU(1); SERIES B = RANDU(1); SERIES TIME = RANDU(1);");
    }
    ~BatchSession() {
        if (token_ != 0) quorin::com::ReleaseHandle(token_);
        if (handle_ != nullptr) {
            Execute("STOP;");
            SrvDisconn(&handle_);
        }
        SrvCleanup();
    }
    BatchSession(const BatchSession&) = delete;
    BatchSession& operator=(const BatchSession&) = delete;
    bool ok() const { return ok_; }
    std::int32_t token() const { return token_; }

    // The engine's page request for the given output settings and the rest of the command.
    std::string Request(const std::string& command) {
        std::int16_t mode = -1;
        request_.assign(request_.size(), '\0');
        if (SrvExecute(&handle_, command.c_str(), output_.size(), output_.data(), request_.size(),
                       request_.data(), &mode) != 0 ||
            mode != 257)
            return {};
        return std::string(request_.data());
    }

  private:
    bool Execute(const std::string& command) {
        std::int16_t mode = -1;
        return SrvExecute(&handle_, command.c_str(), output_.size(), output_.data(),
                          request_.size(), request_.data(), &mode) == 0 &&
               mode == 0;
    }
    quorin::bench::RunFolder folder_;
    SrvHandle* handle_ = nullptr;
    std::int32_t token_ = 0;
    bool ok_ = false;
    std::vector<char> output_ = std::vector<char>(64000);
    std::vector<char> request_ = std::vector<char>(4096);
};

BatchSession& Session() {
    static BatchSession session;
    return session;
}

void BM_BatchGraphToEps(benchmark::State& state) {
    BatchSession& s = Session();
    const std::string request =
        s.ok() ? s.Request(std::string("GRAPH <MULTIPLE YES DISPLAY NO CAPTURE YES> SAVEFILE "
                                       "bench.eps") +
                           kGraph)
               : std::string();
    if (request.empty()) {
        state.SkipWithError("no engine session");
        return;
    }
    QuorinBatchGraphForm form;
    for (auto _ : state) {
        const std::string message = form.DrawMultiple(request, s.token());
        if (!message.empty()) {
            state.SkipWithError(message.c_str());
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("bench.eps"));
}
BENCHMARK(BM_BatchGraphToEps)->Unit(benchmark::kMillisecond);

void BM_BatchGraphToWindowPicture(benchmark::State& state) {
    BatchSession& s = Session();
    const std::string request =
        s.ok() ? s.Request(std::string("GRAPH <MULTIPLE YES>") + kGraph) : std::string();
    if (request.empty()) {
        state.SkipWithError("no engine session");
        return;
    }
    auto screen = std::make_unique<OffscreenBatchGraphScreen>();
    OffscreenBatchGraphScreen* shown = screen.get();
    QuorinBatchGraphForm form(std::move(screen));
    for (auto _ : state) {
        const std::string message = form.DrawMultiple(request, s.token());
        if (!message.empty()) {
            state.SkipWithError(message.c_str());
            return;
        }
        benchmark::DoNotOptimize(shown->Frame().data());
    }
    state.counters["pixels"] = static_cast<double>(shown->FrameWidth() * shown->FrameHeight());
}
BENCHMARK(BM_BatchGraphToWindowPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
