// The renderer's fetch of a graph's series against a real engine: graNeed and graSatisfy of 20
// series of 7,999 daily observations (the longest period the engine allows) into new data, and
// again into the same data, beside the same exchange made directly through the client link
// into one reused buffer in the same run; and period-to-date conversions of the renderer's
// calendar for daily, weekly and lunar frequencies.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "client/srvlink.h"
#include "client/wait_box.h"
#include "graph/renderer/calendar/gra_calendar.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "graph/renderer/spec/gra_spec.h"

namespace {

using namespace quorin::graph;

constexpr int SeriesCount = 20;
constexpr int Periods = 7999;

std::string SeriesName(int i) {
    std::string name = "D";
    name += std::to_string(i);
    return name;
}

// One engine session and one renderer session for the whole program.
class FetchSession {
  public:
    FetchSession() {
        if (folder_.path().empty() || ::chdir(folder_.path().c_str()) != 0) return;
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        if (SrvStartup() != 0) return;
        // No wait dialog: the renderer's blocking periods show nothing.
        quorin::client::SetWaitView(nullptr);
        if (SrvConnect("dos", "", "", "", nullptr, nullptr, nullptr, QUORIN_SQUOR32, &handle_) != 0)
            return;
        ok_ = Execute("SET FREQ DAILY MONDAY - FRIDAY;") &&
              Execute("SET PERIOD 1960:1:4 1990:8:30;") && Execute("SERIES BASE = RANDU(1);");
        for (int i = 0; ok_ && i < SeriesCount; ++i)
            ok_ = Execute("SERIES " + SeriesName(i) + " = BASE + " + std::to_string(i) + ";");
        ok_ = ok_ && graBegin(&session_) == 0 && graCreateSpec(session_, &spec_) == 0;
        if (!ok_) return;
        GraSpec& spec = *TheHandles().Specs.Find(spec_);
        GroupSpec& group = spec.DataArea.InsertNewGroup(0);
        for (int i = 0; i < SeriesCount; ++i)
            group.InsertNewPlot(i).Expression = GraString(SeriesName(i));
    }
    ~FetchSession() {
        graDeleteSpec(session_, spec_);
        graEnd(session_);
        if (handle_ != nullptr) {
            Execute("STOP;");
            SrvDisconn(&handle_);
        }
        SrvCleanup();
    }
    FetchSession(const FetchSession&) = delete;
    FetchSession& operator=(const FetchSession&) = delete;

    bool ok() const { return ok_; }
    SrvHandle** handle() { return &handle_; }
    GraHandle session() const { return session_; }
    GraHandle spec() const { return spec_; }

    bool Execute(const std::string& command) {
        std::int16_t mode = -1;
        return SrvExecute(&handle_, command.c_str(), output_.size(), output_.data(),
                          request_.size(), request_.data(), &mode) == 0 &&
               mode == 0;
    }

  private:
    quorin::bench::RunFolder folder_;
    SrvHandle* handle_ = nullptr;
    GraHandle session_ = 0;
    GraHandle spec_ = 0;
    bool ok_ = false;
    std::vector<char> output_ = std::vector<char>(64000);
    std::vector<char> request_ = std::vector<char>(1024);
};

FetchSession& Session() {
    static FetchSession session;
    return session;
}

void BM_GraNeedAndSatisfy(benchmark::State& state) {
    FetchSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine session");
        return;
    }
    for (auto _ : state) {
        GraHandle data = 0;
        graCreateData(s.session(), &data);
        graNeed(s.session(), s.spec(), data);
        SrvHandle* variable = *s.handle();
        const short result = graSatisfy(s.session(), data, &variable);
        graDeleteData(s.session(), data);
        if (result != 0) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_GraNeedAndSatisfy)->UseRealTime()->Unit(benchmark::kMillisecond);

// A second fetch into the same data, as a window that draws its graph again does: the holders
// keep their room, so no new memory is touched.
void BM_GraSatisfyAgain(benchmark::State& state) {
    FetchSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine session");
        return;
    }
    GraHandle data = 0;
    graCreateData(s.session(), &data);
    graNeed(s.session(), s.spec(), data);
    for (auto _ : state) {
        SrvHandle* variable = *s.handle();
        if (graSatisfy(s.session(), data, &variable) != 0) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
    graDeleteData(s.session(), data);
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_GraSatisfyAgain)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same exchange through the client link alone: the query, the batch and its reads.
void BM_ClientLinkAlone(benchmark::State& state) {
    FetchSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine session");
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < SeriesCount; ++i)
        names.push_back("S" + std::to_string(i));
    std::vector<double> values(8000);
    char text[32];
    for (auto _ : state) {
        std::int32_t code = 0, first_code = 0, last_code = 0;
        SrvPeriodGroup first, last;
        SrvQueryFreqPeriod(s.handle(), &code, &first, &first_code, &last, &last_code);
        std::int16_t status = 0;
        SrvGetBegin(s.handle(), &status);
        for (int i = 0; i < SeriesCount; ++i)
            SrvGetCompute(s.handle(), 0, names[static_cast<std::size_t>(i)].c_str(),
                          SeriesName(i).c_str(), "seriesObj", &status);
        SrvGetSatisfy(s.handle(), sizeof text, 8000, 32767, &status);
        int fetched = 0;
        for (;;) {
            std::int16_t id = 0, kind = 2, item = 0;
            if (SrvGetResult(s.handle(), &id, &kind, text, &item) != 0 || item != 0) break;
            std::int32_t frequency = 0, f = 0, l = 0, n = 0;
            if (SrvGetSeries(s.handle(), &frequency, &f, &l, &n, values.data(), &item) != 0) break;
            fetched += n == Periods ? 1 : 0;
        }
        SrvGetEnd(s.handle(), &status);
        if (fetched != SeriesCount) {
            state.SkipWithError("fetch failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_ClientLinkAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeriodToDates(benchmark::State& state) {
    const GraFrequency f = GraFrequency::FromCode(static_cast<std::int32_t>(state.range(0)));
    constexpr std::uint32_t kNumbers = 4000;
    for (auto _ : state) {
        for (std::uint32_t n = 1; n <= kNumbers; ++n) {
            const GraPeriod p = GraPeriod::Make(f, n);
            benchmark::DoNotOptimize(p.StartDate());
            benchmark::DoNotOptimize(p.EndDate());
        }
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}
// Daily Monday to Friday, weekly on Friday, lunar.
BENCHMARK(BM_PeriodToDates)->Arg(462)->Arg(402)->Arg(900);

}  // namespace

BENCHMARK_MAIN();
