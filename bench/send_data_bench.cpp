// A "senddata" request of 100 daily series of 1,460 business days against a real engine, from
// the request to the table on the clipboard, beside the shaping of the same data alone in the
// same run (names, dates, across: the costliest shape, a transposition).
#include <benchmark/benchmark.h>

#include <string>

#include "front_session.h"
#include "frontend/session/send_data.h"
#include "platform/ui/clipboard.h"

namespace {

using quorin::bench::FrontSession;
using namespace quorin::frontend;

constexpr int SeriesCount = 100;

// One engine serves both benchmarks. The two statics are set up in order on the first call, so the
// session exists before the lambda that fills it runs, and the 100 series are built once, outside
// every timed loop. If the engine did not start, no command is sent, and callers learn of it
// through ok().
FrontSession& Session() {
    static FrontSession session;
    static bool filled = [] {
        if (!session.ok()) return false;
        bool failed = false;
        // 292 weeks of business days: 1,460 periods.
        quorin::bench::RunDialogCommand(session.session(),
                                        "SET FREQ DAILY; SET PERIOD 2000:1:3 2005:8:5;", 0, failed);
        // The loop stops at the first command that fails. S1 is built from 1.25 and then
        // multiplied by 1.001, which gives 1.25125: more decimals than the three asked for below,
        // so the values have to be rounded and not just copied.
        for (int k = 1; k <= SeriesCount && !failed; ++k) {
            const std::string name = "S" + std::to_string(k);
            quorin::bench::RunDialogCommand(session.session(),
                                            "SERIES " + name + " = " + std::to_string(k) +
                                                ".25 REPEAT *; SERIES " + name + " = " + name +
                                                " * 1.001;",
                                            0, failed);
        }
        return !failed;
    }();
    (void)filled;
    return session;
}

// Builds "senddata <ACROSS DECIMALS 3> S1,S2,...,S100", with a comma before each name but the
// first.
std::string Request() {
    std::string request = "senddata <ACROSS DECIMALS 3> ";
    for (int k = 1; k <= SeriesCount; ++k)
        request += (k > 1 ? "," : "") + ("S" + std::to_string(k));
    return request;
}

void BM_SendDataRequestToClipboard(benchmark::State& state) {
    FrontSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    const std::string request = Request();
    SessionSendDataSource source(s.session());
    std::size_t size = 0;
    // Each pass pays for both the request and the clipboard. The clipboard is emptied first, so
    // that every pass sets its text from the same state.
    for (auto _ : state) {
        const send_data_outcome out = RunSendData(request, source);
        if (!out.success) {
            state.SkipWithError(("request failed: " + out.message).c_str());
            return;
        }
        quorin::ui::TheClipboard().Clear();
        quorin::ui::TheClipboard().SetText(out.result);
        size = out.result.size();
    }
    state.counters["table_bytes"] = static_cast<double>(size);
    // An item is one whole series, here and in the shaping benchmark, so the two rates can be
    // compared directly.
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_SendDataRequestToClipboard)->Unit(benchmark::kMillisecond);

// The collected lines and the dates line as the request builds them, shaped alone.
void BM_ShapeSendDataAlone(benchmark::State& state) {
    FrontSession& s = Session();
    if (!s.ok()) {
        state.SkipWithError("no engine");
        return;
    }
    SessionSendDataSource source(s.session());
    // These options must match the text made by Request(): down = false stands for ACROSS, and
    // decimals = 3 for DECIMALS 3. If one changes without the other, the two benchmarks no longer
    // shape the same table.
    send_data_options options;
    options.down = false;
    options.decimals = 3;
    std::string data;
    std::string dates;
    bool failed = false;
    for (int k = 1; k <= SeriesCount && !failed; ++k) {
        const std::string name = "S" + std::to_string(k);
        std::int32_t frequency = 0;
        // This call fills in the frequency that DatesLine needs, so it has to come first. The
        // dates are fetched for S1 alone, as all the series were made over the same period.
        const std::string values = source.SeriesValues(name, "NA", 3, frequency, failed);
        if (k == 1) dates = source.DatesLine(name, "NA", frequency, failed);
        data += name + "\t" + values;
    }
    if (failed || dates.empty()) {
        state.SkipWithError("retrieval failed");
        return;
    }
    // The periods are counted as the tabs in the dates line and only reported; nothing checks them
    // against 1,460.
    int periods = 0;
    for (char c : dates)
        periods += c == '\t';
    // Retrieval is finished by now, so only the shaping is timed. DoNotOptimize keeps the compiler
    // from dropping a result that nobody reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(ShapeSendData(data, dates, options));
    state.counters["periods"] = periods;
    state.SetItemsProcessed(state.iterations() * SeriesCount);
}
BENCHMARK(BM_ShapeSendDataAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
