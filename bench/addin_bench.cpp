// The add-in's passes over a workbook of 50 markers on 10 sheets in the spreadsheet host: the
// settings passes (every settings marker read, its arguments evaluated, options set) and the
// marker search that takes the snapshot of shown values. The setup checks that the passes set
// what the markers say.
// Recorded on the shared 8-core build machine under a load average of 20, Release, medians of
// three repetitions (real time): settings passes 0.66 ms, marker search 0.28 ms. Update of 50
// data markers of 3 by 41 cells over a local bank, Release, load average 9: 87 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "lite/calendar.h"
#include "lite_bank_writer.h"
#include "platform/com/registry.h"

namespace {

namespace com = quorin::com;
using com::Variant;

struct Workbook {
    com::DispatchPtr host, addin;
    std::filesystem::path folder;

    bool Make() {
        char pattern[] = "/tmp/quorin-addin-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return false;
        folder = pattern;
        setenv("QUORIN_CLASSES", (folder / "classes.ini").c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        for (const char* library : {QUORIN_EXCELHOST, QUORIN_ZOLTLITE, QUORIN_FASTFETCH, QUORIN_FF})
            if (com::RegisterServerLibrary(library, false) != 0) return false;
        host = com::CreateObject("Excel.Application").value.object();
        addin = com::CreateObject("FF.FastFetch").value.object();
        if (!host || !addin) return false;
        addin->Put("Excel", Variant::Object(host));
        host->Call("Workbooks").value.object()->Call("Add");
        auto sheets = host->Call("Worksheets").value.object();
        while (sheets->Call("Count").value.int_value() < 10)
            sheets->Call("Add");
        const char* markers[] = {"=QuorinOption(\"Direction\", \"Down\")",
                                 "=QuorinAssign(\"P%d\", \"%d\")", "=QuorinBank(\"BANK%d\")",
                                 "=QuorinText(\"text %d\", \"Upper\")",
                                 "=QuorinComment(\"note %d\")"};
        for (int s = 1; s <= 10; ++s) {
            auto sheet = sheets->Call("Item", {Variant::I4(s)}).value.object();
            for (int m = 0; m < 5; ++m) {
                char formula[128];
                std::snprintf(formula, sizeof formula, markers[m], s, s);
                auto cell = sheet->Call("Cells", {Variant::I4(3 + m * 7), Variant::I4(2 + s)})
                                .value.object();
                cell->Put("Formula", Variant::Str(formula));
            }
        }
        addin->Call("SettingsPasses");
        const std::string banks = addin->Call("OptionLocalBanks").value.text();
        return banks.find("BANK10") != std::string::npos &&
               addin->Call("OptionDirection").value.text() == "Down";
    }
    ~Workbook() {
        if (addin) addin->Call("Destroy");
        if (host) host->Call("Quit");
        std::filesystem::remove_all(folder);
    }
};

void BM_SettingsPasses(benchmark::State& state) {
    Workbook book;
    if (!book.Make()) {
        state.SkipWithError("the workbook could not be made");
        return;
    }
    for (auto _ : state)
        book.addin->Call("SettingsPasses");
}
BENCHMARK(BM_SettingsPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MarkerSearch(benchmark::State& state) {
    Workbook book;
    if (!book.Make()) {
        state.SkipWithError("the workbook could not be made");
        return;
    }
    for (auto _ : state)
        book.addin->Call("SnapshotValues");
}
BENCHMARK(BM_MarkerSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Update of a workbook of 50 data markers over a local bank: each marker opens its bank,
// computes two annual series over 1981 to 2020 and writes its 3 by 41 block one cell per call.
void BM_UpdateDataMarkers(benchmark::State& state) {
    Workbook book;
    if (!book.Make()) {
        state.SkipWithError("the workbook could not be made");
        return;
    }
    const lite::Period first{"Annual", lite::DateTime{1981, 1, 1}, true};
    quorin::bench::LiteBankWriter writer;
    for (const char* name : {"GDP", "CPI"}) {
        std::vector<double> values(40);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = 100.0 + static_cast<double>(i);
        writer.AddSeries(name, first.Frequency(), first.Index(), values);
    }
    if (!writer.Save((book.folder / "DATA.BNK").string(), "A")) {
        state.SkipWithError("the bank could not be written");
        return;
    }
    setenv("APATH", book.folder.c_str(), 1);
    auto sheet = book.host->Call("Worksheets", {Variant::I4(1)}).value.object();
    for (int m = 0; m < 50; ++m)
        sheet->Call("Cells", {Variant::I4(300 + m * 4), Variant::I4(1)})
            .value.object()
            ->Put("Formula", Variant::Str("=QuorinData(\"GDP,CPI\",\"Annual\",\"1981\","
                                          "\"2020\",\"DATA\",,,,,,,,\"Across\")"));
    book.addin->Put("OptionUpdateSheet", Variant::Bool(true));
    sheet->Call("Activate");
    auto range_marker = sheet->Call("Cells", {Variant::I4(1), Variant::I4(30)}).value.object();
    range_marker->Put("Formula", Variant::Str("=QuorinOption(\"Range\", \"A1:AZ600\")"));
    book.addin->Call("Update");
    const auto last_value = sheet->Call("Cells", {Variant::I4(300 + 49 * 4 + 2), Variant::I4(41)})
                                .value.object()
                                ->Call("Value");
    if (book.addin->Call("StatusFail").value.int_value() != 0 || !last_value.ok() ||
        last_value.value.Target().real_value() != 139.0) {
        state.SkipWithError("the update did not fill the blocks");
        return;
    }
    for (auto _ : state)
        book.addin->Call("Update");
}
BENCHMARK(BM_UpdateDataMarkers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
