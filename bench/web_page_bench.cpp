// The web link's reply scanner and tree on a 10 MB page of series items, beside a bare scan
// of the same bytes for "<" (the floor any tokeniser of the page must pay); and one receive
// page of 100 series of 400 observations read into records and written as reply fields,
// without the network and the threads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "portlib/web_calendar.h"
#include "portlib/web_page.h"
#include "portlib/web_test_util.h"

namespace {

// Builds the page on the first call and hands out the same string afterwards. The parse and the
// bare scan both read it, so their bytes per second compare directly.
const std::string& replyPage() {
    static const std::string page = [] {
        std::string text = "<HTML><BODY><ZLQAUTHCODE>0</ZLQAUTHCODE><ZLQRECEIVE_REPLY>\n";
        // The size is tested before an item is added and the last item is always finished, so the
        // page ends a little over 10,000,000 bytes.
        for (int item = 0; text.size() < 10u * 1000 * 1000; ++item) {
            text += "<ZLQRECEIVE_ITEM><ZOLTFLD_TSNAME>S" + std::to_string(item) +
                    "</ZOLTFLD_TSNAME><ZOLTFLD_FREQ_CODE>300</ZOLTFLD_FREQ_CODE>"
                    "<ZOLTFLD_LABEL_ARRAY>Series label &amp; more text</ZOLTFLD_LABEL_ARRAY>"
                    "<ZOLTFLD_START_DATE>1990/1/1</ZOLTFLD_START_DATE><ZOLTFLD_VECTOR>";
            // Forty values of ten characters put 400 bytes without a "<" in each item, against the
            // twelve tag openings around its fields.
            for (int obs = 0; obs < 40; ++obs)
                text += " 12345.678";
            text += "</ZOLTFLD_VECTOR></ZLQRECEIVE_ITEM>\n";
        }
        return text + "</ZLQRECEIVE_REPLY></BODY></HTML>";
    }();
    return page;
}

void BM_WebPageParse(benchmark::State& state) {
    const std::string& page = replyPage();
    WebPage tree;
    // The link keeps one tree from page to page: its room is in place before the timing.
    tree.parse(page);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.parse(page));
        benchmark::DoNotOptimize(tree.find("ZLQAUTHCODE"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_WebPageParse)->Unit(benchmark::kMillisecond);

void BM_BareScanForTagOpenings(benchmark::State& state) {
    const std::string& page = replyPage();
    for (auto _ : state) {
        std::size_t count = 0;
        const char* at = page.data();
        const char* end = at + page.size();
        // The length shrinks as the pointer advances, so the search stays inside the page; a null
        // result, when no "<" is left, ends the loop.
        while ((at = static_cast<const char*>(
                    std::memchr(at, '<', static_cast<std::size_t>(end - at)))) != nullptr) {
            ++count;
            // Steps past the "<" just found; without this the next search would return the same
            // one for ever.
            ++at;
        }
        // The count has no other use, so without this the compiler could drop the scan.
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_BareScanForTagOpenings)->Unit(benchmark::kMillisecond);

constexpr int kPageSeries = 100;
// One value a year from 1601 to 2000: 1601 + 400 - 1 = 2000. The page spells these dates out, so a
// change here needs them changed as well.
constexpr int kObservations = 400;

// A receive page as the test data service writes it: annual series from 1601.
const std::string& receivePage() {
    static const std::string page = [] {
        std::string text =
            "<HTML><HEAD><TITLE>quorin test data</TITLE></HEAD><BODY>\n"
            "<ZLQPROTOCOL>0</ZLQPROTOCOL><ZLQAUTHCODE>0</ZLQAUTHCODE>\n"
            "<ZOLTMSG_MESSAGE_LIST><ZLQRECEIVE_ITEM>\n";
        char value[32];
        for (int i = 0; i < kPageSeries; ++i) {
            // Series 7 becomes "S0007.A" here, while the request gives "S0007" and the "A" as
            // separate fields.
            std::snprintf(value, sizeof value, "S%04d.A", i);
            text += std::string("<ZOLTFLD_TS_OBJECT><ZOLTFLD_DBNAME>BIG</ZOLTFLD_DBNAME>") +
                    "<ZOLTFLD_TSNAME>" + value + "</ZOLTFLD_TSNAME>" +
                    "<ZOLTFLD_UPDATE>2026/12/01</ZOLTFLD_UPDATE>"
                    "<ZOLTFLD_FREQ_CODE>100</ZOLTFLD_FREQ_CODE>"
                    "<ZOLTFLD_START_DATE>1601/1/1</ZOLTFLD_START_DATE>"
                    "<ZOLTFLD_END_DATE>2000/12/31</ZOLTFLD_END_DATE>"
                    "<ZOLTFLD_TS_START_DATE>1601/1/1</ZOLTFLD_TS_START_DATE>"
                    "<ZOLTFLD_LABEL_ARRAY>Benchmark series " +
                    std::to_string(i) + "</ZOLTFLD_LABEL_ARRAY><ZOLTFLD_VECTOR>" +
                    std::to_string(kObservations);
            for (int k = 0; k < kObservations; ++k) {
                // Series 3 at k = 205 gives " 208.05". The buffer that held the name is free
                // again, since the name is already in the text.
                std::snprintf(value, sizeof value, " %d.%02d", i + k, k % 100);
                text += value;
            }
            text += "</ZOLTFLD_VECTOR></ZOLTFLD_TS_OBJECT>\n";
        }
        return text + "</ZLQRECEIVE_ITEM></ZOLTMSG_MESSAGE_LIST>\n</BODY></HTML>\n";
    }();
    return page;
}

// The engine's receive request for those series over 1601..2000.
std::string receiveRequest() {
    WebFields f;
    f.i(1, 0).i(1, 2).c('T').c('F').i(1, 1);
    const std::int32_t first = webDateToPeriod({1601, 1, 1, 0, 0, 0}, 100);
    // The last period is included, hence the minus one: 400 observations end 399 periods after the
    // first.
    f.i(3, 100).i(3, first).i(3, first + kObservations - 1).c('F');
    // The count written here must equal the number of name groups the loop below appends.
    f.c('F').t("BIG").t("A").i(3, kPageSeries);
    char name[8];
    for (int i = 0; i < kPageSeries; ++i) {
        std::snprintf(name, sizeof name, "S%04d", i);
        f.t("").t(name).t("");
    }
    f.i(1, 0);
    return f.bytes();
}

void Quiet(const char*) {}

void BM_ReceivePageRead(benchmark::State& state) {
    webSetMessageCallback(Quiet);
    const std::string request = receiveRequest();
    FakeWebService service;
    WebOperations operations(service);
    std::size_t replyBytes = 0;
    for (auto _ : state) {
        // The answer has to be queued before the request that consumes it, one for each iteration.
        service.answers.push_back({0, receivePage()});
        WebSpanSource in(request);
        // The operation letter travels apart from the request's bytes, so receiveRequest leaves it
        // out.
        operations.request('S', in);
        WebStringSink out;
        // Writes out the records that the request above has just read, so the order of the two
        // calls matters.
        operations.reply('S', out);
        replyBytes = out.text.size();
    }
    webSetMessageCallback(nullptr);
    // Checked once, after the timing, on the records left by the last iteration: a page read only
    // in part would make the time meaningless.
    if (operations.records().size() != kPageSeries) state.SkipWithError("series went missing");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(receivePage().size()));
    state.counters["reply bytes"] = static_cast<double>(replyBytes);
}
BENCHMARK(BM_ReceivePageRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
