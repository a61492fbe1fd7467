// The web link's reply scanner and tree on a 10 MB page of series items, beside a bare scan
// of the same bytes for "<" (the floor any tokeniser of the page must pay).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "portlib/web_page.h"

namespace {

const std::string& replyPage() {
    static const std::string page = [] {
        std::string text = "<HTML><BODY><ZLQAUTHCODE>0</ZLQAUTHCODE><ZLQRECEIVE_REPLY>\n";
        for (int item = 0; text.size() < 10u * 1000 * 1000; ++item) {
            text += "<ZLQRECEIVE_ITEM><ZOLTFLD_TSNAME>S" + std::to_string(item) +
                    "</ZOLTFLD_TSNAME><ZOLTFLD_FREQ_CODE>300</ZOLTFLD_FREQ_CODE>"
                    "<ZOLTFLD_LABEL_ARRAY>Series label &amp; more text</ZOLTFLD_LABEL_ARRAY>"
                    "<ZOLTFLD_START_DATE>1990/1/1</ZOLTFLD_START_DATE><ZOLTFLD_VECTOR>";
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
        while ((at = static_cast<const char*>(
                    std::memchr(at, '<', static_cast<std::size_t>(end - at)))) != nullptr) {
            ++count;
            ++at;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_BareScanForTagOpenings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
