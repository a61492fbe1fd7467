// The series catalogue's query over a catalogue of 100,000 rows: a frequency alone, and two
// words of the labels with a frequency.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "frontend/dialogs/transfer/series_catalogue.h"
#include "platform/db/db.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::frontend::dialogs;

// The file is built once per process, and later calls only return its path. This matters because
// the library may call a benchmark function several times while it settles the number of
// iterations.
std::string MakeCatalogue() {
    static const std::string path = [] {
        const fs::path file = fs::temp_directory_path() / "series_catalogue_bench.db";
        // A file left by an earlier run would already hold the table and its rows, so it is
        // removed before the database is created.
        fs::remove(file);
        quorin::db::Login login;
        login.database = file.string();
        auto c = quorin::db::Open(login, {},
                                  "CREATE TABLE SeriesComponents (Name TEXT, SourceBank TEXT, "
                                  "Frequency TEXT, Label TEXT, Source TEXT, ObjectType TEXT, "
                                  "UniqueIdentifier TEXT);");
        quorin::db::Result r;
        // All 100,000 inserts share one transaction, so they are not committed one by one.
        c->ExecuteText("BEGIN", r);
        static const char* freq = "AQMW";
        // The four frequency letters take turns, giving 25,000 rows each. Every 1000th label also
        // ends in REAL GDP; since 1000 is a multiple of 4, those 100 rows all have frequency A.
        // Row 1000 is BANK:S1000.A with the label SERIES NUMBER 1000 REAL GDP.
        for (int i = 0; i < 100000; ++i) {
            const std::string name = "BANK:S" + std::to_string(i) + "." + freq[i % 4];
            c->Execute("INSERT INTO SeriesComponents VALUES (?,'BANK',?,?,' ','SERIES',?)",
                       {name, std::string(1, freq[i % 4]),
                        "SERIES NUMBER " + std::to_string(i) + (i % 1000 == 0 ? " REAL GDP" : ""),
                        name + ".SERIES"},
                       r);
        }
        c->ExecuteText("COMMIT", r);
        return file.string();
    }();
    return path;
}

// Opening the catalogue stays outside the timing. The same rows object is passed to every query,
// and the counter shows how many names the last one left in it.
void Query(benchmark::State& state, const char* description, const char* frequency) {
    CatalogueFailure failure;
    auto catalogue = SeriesCatalogue::Open(MakeCatalogue(), failure);
    if (!catalogue) {
        state.SkipWithError(failure.text.c_str());
        return;
    }
    CatalogueRows rows;
    for (auto _ : state) {
        catalogue->Query(description, frequency, rows, failure);
        benchmark::DoNotOptimize(rows.names.data());
    }
    state.counters["rows"] = static_cast<double>(rows.names.size());
}

void BM_CatalogueFrequency(benchmark::State& state) {
    Query(state, "", "Weekly");
}
void BM_CatalogueWords(benchmark::State& state) {
    // The words are given in lower case and in the opposite order to the labels. Annual goes with
    // them because the REAL GDP rows exist only under A.
    Query(state, "gdp, real", "Annual");
}
BENCHMARK(BM_CatalogueFrequency);
BENCHMARK(BM_CatalogueWords);

}  // namespace

BENCHMARK_MAIN();
