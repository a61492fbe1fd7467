// The add-in's passes over a workbook of 50 markers on 10 sheets in the spreadsheet host: the
// settings passes (every settings marker read, its arguments evaluated, options set) and the
// marker search that takes the snapshot of shown values. The setup checks that the passes set
// what the markers say.
// Recorded on the shared 8-core build machine under a load average of 20, Release, medians of
// three repetitions (real time): settings passes 0.66 ms, marker search 0.28 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

}  // namespace

BENCHMARK_MAIN();
