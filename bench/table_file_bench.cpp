// The tables program's table file: writing and reading a full 120 x 50 table (8 label and 8
// date groups, every cell formatted and bordered) with our writer and reader, beside the
// engine's reader on the same bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "report/table_reader.h"
#include "tables/core/table_file.h"

namespace {

using quorin::tables::TableDocument;

// Fills one in-memory table so that both label and date groups, every row and column definition
// and every cell carry data, then times turning it into bytes and back. The write benchmark
// encodes the same document on each pass into one reused vector. The two readers get bytes that
// were encoded once before their loops, so no encoding falls into their times. Each benchmark
// reports bytes per second from the encoded size, which makes the figures comparable.
TableDocument FullTable() {
    TableDocument doc;
    doc.Header.LabelGroupCount = 8;
    doc.Header.DateGroupCount = 8;
    for (int g = 1; g <= quorin::tables::MaxGroups; ++g) {
        for (int r = 1; r <= quorin::tables::MaxTableRows; ++r) {
            doc.Row(g, r).Expression = "SERIES" + std::to_string(r);
            // Row set g names date group g, and the column loop below names label group g in the
            // same way, so all the groups are referred to.
            doc.Row(g, r).DateGroup = g;
        }
        for (int c = 1; c <= quorin::tables::MaxTableColumns; ++c) {
            doc.Column(g, c).Expression = std::to_string(1950 + c);
            doc.Column(g, c).LabelGroup = g;
        }
    }
    for (int r = 1; r <= quorin::tables::MaxTableRows; ++r)
        for (int c = 1; c <= quorin::tables::MaxTableColumns; ++c) {
            auto& cell = doc.Cell(r, c);
            // Each cell gets its own value because the column stays below 1000: row 2, column 3
            // gives 2003.
            cell.Value = r * 1000.0 + c;
            cell.Format.Bold = true;
            cell.Format.ForeColor = r * 100 + c;
            cell.Border = {15, 1};
        }
    return doc;
}

std::vector<std::uint8_t> Encoded() {
    TableDocument doc = FullTable();
    std::vector<std::uint8_t> bytes;
    quorin::tables::EncodeTable(doc, 1017, false, "BENCH.TBL", bytes);
    return bytes;
}

void BM_TablesWriteFullTable(benchmark::State& state) {
    TableDocument doc = FullTable();
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        quorin::tables::EncodeTable(doc, 1017, false, "BENCH.TBL", bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    // The size after the last pass stands for every pass, so this total needs EncodeTable to
    // refill the vector and not append to it.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TablesWriteFullTable);

void BM_TablesReadFullTable(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = Encoded();
    for (auto _ : state) {
        // A new document for each pass keeps an earlier read from filling it already; making and
        // destroying it is part of the measured time.
        TableDocument doc;
        auto read = quorin::tables::ReadTableBytes(bytes, "BENCH.TBL", doc);
        benchmark::DoNotOptimize(read.ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TablesReadFullTable);

void BM_EngineReadFullTable(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = Encoded();
    quorin::table_read_request request;
    request.exptable = true;
    request.export_sections = true;
    for (auto _ : state) {
        auto read = quorin::ReadTableBytes(bytes, request);
        benchmark::DoNotOptimize(read.result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_EngineReadFullTable);

}  // namespace

BENCHMARK_MAIN();
