// The tables program's printing: a full 120 x 50 table laid out into 12 pages (three down, four
// across) and drawn into a PDF file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tables/app/table_printing.h"

namespace {

using namespace quorin::tables;

// Lays out a full grid of texts as pages and draws them into a temporary PDF file on every pass.
// The cell texts come from a map behind the grid interface, so its lookups are part of the time.
// Layout and drawing both read the same document and grid, and a failure in either ends the
// benchmark with an error.
class TextGrid : public GridCells {
  public:
    std::string Text(int row, int column) const override {
        const auto at = cells.find({row, column});
        // A cell that was never set reads as empty text, as row 1 and column 1 do here.
        return at == cells.end() ? std::string() : at->second;
    }
    void SetText(int row, int column, const std::string& text) override {
        cells[{row, column}] = text;
    }
    std::map<std::pair<int, int>, std::string> cells;
};

void BM_PrintTableToPdf(benchmark::State& state) {
    TableDocument doc;
    TextGrid grid;
    for (auto& w : doc.Grid.ColumnTwips)
        w = 780;
    for (int r = 2; r <= GridRows; ++r)
        for (int c = 2; c <= GridColumns; ++c)
            grid.SetText(r, c, std::to_string(r * 1000 + c));
    doc.Print.Header = "Benchmark table|Page $p";
    doc.Grid.PrintGridLines = true;
    const StampTime now{2026, 3, 9, 14, 5};
    const std::string pdf = (std::filesystem::temp_directory_path() /
                             ("table_print_bench_" + std::to_string(::getpid()) + ".pdf"))
                                .string();
    for (auto _ : state) {
        const PreparedPrint prepared = PrepareTablePrint(doc, grid, now);
        // Another page count would mean a different amount of work, so the run stops instead of
        // reporting a time that cannot be compared.
        if (!prepared.ok || prepared.print.Pages.Count() != 12) {
            state.SkipWithError("the layout is not 12 pages");
            break;
        }
        const PrintOutcome done = PrintTablePages(doc, grid, prepared.print, {"", pdf}, 1);
        if (!done.ok) {
            state.SkipWithError(done.message.c_str());
            break;
        }
    }
    // Both breaks above also lead here, so the file is removed after a failed pass too.
    std::filesystem::remove(pdf);
}
BENCHMARK(BM_PrintTableToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
