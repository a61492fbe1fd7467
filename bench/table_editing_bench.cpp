// The tables program's row editing: inserting a row before row 2 and deleting it again in a full
// 120 x 50 table whose every row holds a formula with references, so that each step moves every
// definition and cell and renumbers every formula.
#include <benchmark/benchmark.h>

#include <string>

#include "tables/core/table_editing.h"

namespace {

using quorin::tables::TableDocument;

TableDocument FormulaTable() {
    TableDocument doc;
    for (int r = 1; r <= quorin::tables::MaxTableRows; ++r) {
        const int a = r % 100 + 5;
        doc.Row(1, r).Expression =
            "=r" + std::to_string(a) + "+r" + std::to_string(a + 10) + "*2-r" + std::to_string(r);
        for (int c = 1; c <= quorin::tables::MaxTableColumns; ++c)
            doc.Cell(r, c).Value = r * 100 + c;
    }
    for (int c = 1; c <= quorin::tables::MaxTableColumns; ++c)
        doc.Column(1, c).Expression = std::to_string(1950 + c);
    return doc;
}

void BM_InsertAndDeleteRow(benchmark::State& state) {
    TableDocument doc = FormulaTable();
    for (auto _ : state) {
        quorin::tables::EditRows(doc, quorin::tables::EditAction::InsertBefore, 2, 1);
        quorin::tables::EditRows(doc, quorin::tables::EditAction::Delete, 2, 1);
        benchmark::DoNotOptimize(doc.Row(1, 60).Expression.data());
    }
}
BENCHMARK(BM_InsertAndDeleteRow)->Unit(benchmark::kMicrosecond);

void BM_InsertAndDeleteColumn(benchmark::State& state) {
    TableDocument doc = FormulaTable();
    for (auto _ : state) {
        quorin::tables::EditColumns(doc, quorin::tables::EditAction::InsertBefore, 2, 1);
        quorin::tables::EditColumns(doc, quorin::tables::EditAction::Delete, 2, 1);
        benchmark::DoNotOptimize(doc.Column(1, 20).Expression.data());
    }
}
BENCHMARK(BM_InsertAndDeleteColumn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
