// Build of an HTML index of 1,000 entries (fifty branches of eighteen children and fifty
// leaves) in each of the three styles, pages written to a scratch folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "invoke/html_index.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path folder;
    std::string index_file;
    Scratch() {
        char pattern[] = "/tmp/html_index_bench_XXXXXX";
        folder = mkdtemp(pattern);
        index_file = (folder / "index.txt").string();
        std::ofstream out(index_file, std::ios::binary);
        for (int branch = 0; branch < 50; ++branch) {
            out << "Branch " << branch << "\r\n";
            for (int child = 0; child < 18; ++child)
                out << "  Child " << branch << "." << child << ";page" << branch << "_" << child
                    << "\r\n";
            out << "Leaf " << branch << ";leaf" << branch << "\r\n";
        }
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

void BM_BuildHtmlIndex(benchmark::State& state) {
    static Scratch scratch;
    quorin::invoke::QuorinHtmIndex index;
    index.option_style = static_cast<std::int16_t>(state.range(0));
    index.option_directory = scratch.folder.string();
    index.option_files = false;
    for (auto _ : state) {
        if (!index.Build(scratch.index_file)) state.SkipWithError(index.error_text.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
// 0 Simple Index, 1 Drill Down, 2 Menu.
BENCHMARK(BM_BuildHtmlIndex)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
