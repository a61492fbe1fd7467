// One invoke round trip beside one plain command on a real engine over the inherited pipe:
// a procedure suspends with INVOKE, the dispatcher creates the named object, the object
// answers and the procedure resumes; beside it a TELL sent through SrvExecute. Aim: the
// invoke round trip within 3 times the plain one. Then the client command object's GETSERIES
// and PUTSERIES of a 400-quarter series, one invoke round trip each, beside the client stub's
// own series fetch (SrvGetSeries) and store (SrvPutSeries) of the same series. The setup
// checks that the text carries all 400 values both ways.
// Recorded on the shared 8-core build machine, Release, medians of five runs of the program
// (real time): plain command 51 us, invoke round trip 123 us; GETSERIES 574 us beside
// SrvGetSeries 75 us (7.6x); PUTSERIES 1571 us beside SrvPutSeries 107 us (15x, the widest
// spread: 744 to 1721 us). The text round trips cost the formatting, the escaped ASSIGN and
// the parse of 400 values, on top of the invoke exchange itself.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "client/srvlink.h"
#include "invoke/client_commands.h"
#include "invoke/engine_queries.h"
#include "invoke/invoke_dispatcher.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin;

// The object the procedure names: it answers at once.
class Quick : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override {
        static const com::MemberTable table(
            "QuorinBench.Quick",
            {{1, "DoObject", com::Method, {{com::VarType::Str}}, [](com::Dispatch&, com::Args) {
                  return com::CallResult::Value(com::Variant::Str("Resume Silent;"));
              }}});
        return table;
    }
};

class InvokeSession {
  public:
    InvokeSession() {
        if (folder_.path().empty() || ::chdir(folder_.path().c_str()) != 0) return;
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        com::RegisterLocalClass("QuorinBench.Quick", [] {
            return com::CallResult::Value(com::Variant::Object(std::make_shared<Quick>()));
        });
        com::RegisterLocalClass(invoke::kClientCommandProgId, [] {
            return com::CallResult::Value(com::Variant::Object(invoke::MakeClientCommandObject()));
        });
        if (SrvStartup() != 0) return;
        if (SrvConnect("dos", "", "", "", nullptr, nullptr, nullptr, QUORIN_SQUOR32, &handle_) != 0)
            return;
        token_ = com::HandleOf<SrvHandle*>(&handle_);
        dispatcher_ = invoke::MakeInvokeDispatcher();
        std::int16_t mode = 0;
        ok_ = Send("PROCEDURE ASKQUICK; SUSPEND INVOKE 'QuorinBench.Quick go'; END;", mode) &&
              mode == 0;
        // 400 quarters, and the procedures that move them as text through the client.
        ok_ = ok_ && Send("SET FREQ Q;", mode) && Send("SET PERIOD 1901Q1 2000Q4;", mode);
        std::vector<double> values(kPeriods);
        for (int i = 0; i < kPeriods; ++i)
            values[static_cast<std::size_t>(i)] = 1000.0 + i * 1.25;
        std::int16_t status = 0;
        ok_ = ok_ &&
              SrvPutSeries(&handle_, "GDP", "", "", 0, 0, 0, kPeriods, values.data(), 0, &status) ==
                  0 &&
              status == 0;
        ok_ = ok_ &&
              Send(
                  "PROCEDURE GETS; SUSPEND INVOKE 'QuorinClient.Quorin Command=GETSERIES "
                  "Series=GDP Delimit=Space Assign=GOT'; END;",
                  mode) &&
              Send(
                  "PROCEDURE PUTS; SUSPEND INVOKE 'QuorinClient.Quorin Command=PUTSERIES "
                  "Series=COPY Text=\"#(LITERAL #GOT)\"'; END;",
                  mode) &&
              invoke::QueryPeriodCount(token_) == kPeriods && RoundTrip("GETS;") &&
              RoundTrip("PUTS;");
        // The text went whole both ways: the copy holds the series' values.
        std::vector<double> copy;
        ok_ = ok_ && invoke::QueryComputeValues(token_, "COPY", kPeriods, copy) && copy == values;
    }
    ~InvokeSession() {
        std::int16_t mode = 0;
        if (handle_ != nullptr) {
            Send("STOP;", mode);
            SrvDisconn(&handle_);
        }
        SrvCleanup();
    }
    InvokeSession(const InvokeSession&) = delete;
    InvokeSession& operator=(const InvokeSession&) = delete;

    bool ok() const { return ok_; }

    bool Send(const std::string& command, std::int16_t& mode) {
        return SrvExecute(&handle_, command.c_str(), output_.size(), output_.data(),
                          request_.size(), request_.data(), &mode) == 0;
    }
    // The procedure, its request answered through the dispatcher as a client answers it.
    bool RoundTrip(const std::string& procedure = "ASKQUICK;") {
        std::int16_t mode = 0;
        if (!Send(procedure, mode) || mode != 255) return false;
        const com::CallResult answer = dispatcher_->Call(
            "SuspendInvoke", {com::Variant::Str(request_.data()), com::Variant::I4(token_)});
        return answer.ok() && Send(answer.value.text(), mode) && mode == 0;
    }

    static constexpr int kPeriods = 400;

    // The series through the client stub's batch fetch: true when all 400 values came.
    bool FetchDirect(std::vector<double>& values) {
        std::int16_t status = 0;
        SrvGetBegin(&handle_, &status);
        SrvGetCompute(&handle_, 1, "GDP", "GDP", "", &status);
        SrvGetSatisfy(&handle_, 16, kPeriods, 0, &status);
        bool fetched = false;
        while (status == 0) {
            std::int16_t id = 0, kind = 0, item = 0;
            char name[16];
            if (SrvGetResult(&handle_, &id, &kind, name, &item) != 0 || item != 0) break;
            std::int32_t frequency = 0, first = 0, last = 0, n = 0;
            std::int16_t series = 0;
            if (SrvGetSeries(&handle_, &frequency, &first, &last, &n, values.data(), &series) != 0)
                break;
            fetched = series == 0 && n == kPeriods;
        }
        SrvGetEnd(&handle_, &status);
        return fetched;
    }
    bool StoreDirect(const std::vector<double>& values) {
        std::int16_t status = 0;
        return SrvPutSeries(&handle_, "COPY", "", "", 0, 0, 0, kPeriods, values.data(), 0,
                            &status) == 0 &&
               status == 0;
    }

  private:
    bench::RunFolder folder_;
    SrvHandle* handle_ = nullptr;
    std::int32_t token_ = 0;
    com::DispatchPtr dispatcher_;
    std::vector<char> output_ = std::vector<char>(8192);
    std::vector<char> request_ = std::vector<char>(16384);
    bool ok_ = false;
};

InvokeSession& Session() {
    static InvokeSession session;
    return session;
}

void BM_PlainCommand(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    std::int16_t mode = 0;
    for (auto _ : state)
        if (!Session().Send("TELL 'x';", mode) || mode != 0) state.SkipWithError("TELL failed");
}
BENCHMARK(BM_PlainCommand)->Unit(benchmark::kMicrosecond);

void BM_InvokeRoundTrip(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    for (auto _ : state)
        if (!Session().RoundTrip()) state.SkipWithError("the invoke round trip failed");
    state.SetLabel("aim: within 3x BM_PlainCommand");
}
BENCHMARK(BM_InvokeRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_GetSeriesThroughInvoke(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    for (auto _ : state)
        if (!Session().RoundTrip("GETS;")) state.SkipWithError("GETSERIES failed");
    state.SetLabel("400 quarters as text");
}
BENCHMARK(BM_GetSeriesThroughInvoke)->Unit(benchmark::kMicrosecond);

void BM_PutSeriesThroughInvoke(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    for (auto _ : state)
        if (!Session().RoundTrip("PUTS;")) state.SkipWithError("PUTSERIES failed");
    state.SetLabel("400 quarters from text");
}
BENCHMARK(BM_PutSeriesThroughInvoke)->Unit(benchmark::kMicrosecond);

void BM_GetSeriesDirect(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    std::vector<double> values(InvokeSession::kPeriods);
    for (auto _ : state)
        if (!Session().FetchDirect(values)) state.SkipWithError("SrvGetSeries failed");
}
BENCHMARK(BM_GetSeriesDirect)->Unit(benchmark::kMicrosecond);

void BM_PutSeriesDirect(benchmark::State& state) {
    if (!Session().ok()) return state.SkipWithError("no engine session");
    std::vector<double> values(InvokeSession::kPeriods);
    for (int i = 0; i < InvokeSession::kPeriods; ++i)
        values[static_cast<std::size_t>(i)] = 1000.0 + i * 1.25;
    for (auto _ : state)
        if (!Session().StoreDirect(values)) state.SkipWithError("SrvPutSeries failed");
}
BENCHMARK(BM_PutSeriesDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
