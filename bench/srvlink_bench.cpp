// The client link against a real engine started over the inherited pipe: round trips of a
// trivial command through SrvExecute, and 1,000 series of 400 quarters fetched through the
// data services, in one export and in batches of 20 as a graph fetches them.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "client/srvlink.h"

namespace {

// Series are numbered 1 to 1000. The count must fit in 16 bits, because SrvExport reports it and
// SrvGetCompute takes each number as an std::int16_t, and it must stay a multiple of BatchItems,
// because the batch benchmark asks for full batches only.
constexpr int SeriesCount = 1000;
// Tied to the SET PERIOD command in LinkSession: 1901Q1 to 2000Q4 is 100 years of 4 quarters. Both
// fetch benchmarks fail if the two disagree.
constexpr int Periods = 400;

// "S" followed by the number, built by appending (the optimiser misreads a concatenation).
std::string SeriesName(int i) {
    std::string name = "S";
    name += std::to_string(i);
    return name;
}

// One engine session for the whole program, with the series made once.
class LinkSession {
  public:
    // Each early return leaves ok_ false, which the benchmarks check before use. The folder and
    // the environment are set before the link starts, since a started process inherits them as
    // they stand at that moment.
    LinkSession() {
        if (folder_.path().empty() || ::chdir(folder_.path().c_str()) != 0) return;
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        if (SrvStartup() != 0) return;
        if (SrvConnect("dos", "", "", "", nullptr, nullptr, nullptr, QUORIN_SQUOR32, &handle_) != 0)
            return;
        // Every series spans the whole session: a uniform draw over it, shifted.
        ok_ = Execute("SET FREQ Q;") && Execute("SET PERIOD 1901Q1 2000Q4;") &&
              Execute("SERIES BASE = RANDU(1);");
        for (int i = 1; ok_ && i <= SeriesCount; ++i)
            ok_ = Execute("SERIES " + SeriesName(i) + " = BASE + " + std::to_string(i) + ";");
    }
    // The order matters: STOP needs the open handle, the handle is then disconnected, and the link
    // is cleaned up last. folder_ is a member, so it is destroyed only after all of this.
    ~LinkSession() {
        if (handle_ != nullptr) {
            Execute("STOP;");
            SrvDisconn(&handle_);
        }
        SrvCleanup();
    }
    // A copy would send STOP and disconnect the same handle a second time.
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    bool ok() const { return ok_; }
    SrvHandle** handle() { return &handle_; }

    // True only when the call returns 0 and also sets mode to 0; mode starts at -1, so a call that
    // leaves it untouched counts as a failure. The command's output is not looked at.
    bool Execute(const std::string& command) {
        std::int16_t mode = -1;
        return SrvExecute(&handle_, command.c_str(), output_.size(), output_.data(),
                          request_.size(), request_.data(), &mode) == 0 &&
               mode == 0;
    }

  private:
    quorin::bench::RunFolder folder_;
    SrvHandle* handle_ = nullptr;
    bool ok_ = false;
    // Parentheses give the size; braces would be read as a list holding one char.
    std::vector<char> output_ = std::vector<char>(64000);
    std::vector<char> request_ = std::vector<char>(1024);
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so the setup is not
// measured. A failed setup is not tried again, and later benchmarks skip too.
LinkSession& Session() {
    static LinkSession session;
    return session;
}

// SeriesList(1, 3) gives "S1,S2,S3"; a count of 0 gives an empty string.
std::string SeriesList(int first, int count) {
    std::string list;
    for (int i = first; i < first + count; ++i) {
        if (!list.empty()) list += ',';
        list += SeriesName(i);
    }
    return list;
}

void BM_ExecuteTrivialCommand(benchmark::State& state) {
    LinkSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine session");
        return;
    }
    for (auto _ : state) {
        if (!s.Execute("SET FREQ Q;")) {
            state.SkipWithError("execute failed");
            break;
        }
    }
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time, because the wait for the engine's process uses no processor time here.
BENCHMARK(BM_ExecuteTrivialCommand)->UseRealTime();

void BM_ExportThousandSeries(benchmark::State& state) {
    LinkSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine session");
        return;
    }
    const std::string list = SeriesList(1, SeriesCount);
    // Room for every value of the export: 1000 * 400 = 400,000 doubles, or 3,200,000 bytes an
    // iteration.
    std::vector<double> values(static_cast<std::size_t>(SeriesCount) * Periods);
    for (auto _ : state) {
        std::int32_t frequency = 0, first = 0, last = 0;
        std::int16_t series = 0, periods = 0, status = -1;
        const SrvResultCode result = SrvExport(
            s.handle(), list.c_str(), 1, 1, 0, 1, static_cast<std::int32_t>(values.size()),
            values.data(), 0, 0, 0, &frequency, &first, &last, &series, &periods, &status);
        // The counts are checked as well as the codes, so a short export cannot pass as a fast
        // one.
        if (result != 0 || status != 0 || series != SeriesCount || periods != Periods) {
            state.SkipWithError("export failed");
            break;
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * SeriesCount);
    state.SetBytesProcessed(state.iterations() * SeriesCount * Periods *
                            static_cast<std::int64_t>(sizeof(double)));
}
BENCHMARK(BM_ExportThousandSeries)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BatchThousandSeries(benchmark::State& state) {
    LinkSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine session");
        return;
    }
    constexpr int BatchItems = 20;
    std::vector<double> values(Periods);
    std::vector<char> text(64);
    for (auto _ : state) {
        int fetched = 0;
        // 1000 series in steps of 20 make 50 batches an iteration, starting at 1, 21, up to 981.
        for (int first = 1; first <= SeriesCount; first += BatchItems) {
            std::int16_t status = 0;
            SrvGetBegin(s.handle(), &status);
            for (int i = first; i < first + BatchItems; ++i) {
                const std::string name = SeriesName(i);
                SrvGetCompute(s.handle(), static_cast<std::int16_t>(i), name.c_str(), name.c_str(),
                              "", &status);
            }
            SrvGetSatisfy(s.handle(), static_cast<std::int16_t>(text.size()), Periods, 0, &status);
            // Nothing in the loop changes status, so it only decides whether fetching starts; the
            // loop ends through a break, when a call fails or item is not 0.
            while (status == 0) {
                std::int16_t id = 0, kind = 0, item = 0;
                if (SrvGetResult(s.handle(), &id, &kind, text.data(), &item) != 0 || item != 0)
                    break;
                std::int32_t frequency = 0, from = 0, to = 0, n = 0;
                std::int16_t series = 0;
                if (SrvGetSeries(s.handle(), &frequency, &from, &to, &n, values.data(), &series) !=
                    0)
                    break;
                // Only a series that arrives with all 400 periods counts, so any shortfall shows
                // in the check after the batches.
                if (series == 0 && n == Periods) ++fetched;
            }
            SrvGetEnd(s.handle(), &status);
        }
        if (fetched != SeriesCount) {
            state.SkipWithError("batch fetch failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_BatchThousandSeries)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
