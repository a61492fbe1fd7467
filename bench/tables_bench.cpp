// EXPTABLE to CSV of a table of 120 rows by 50 quarterly columns whose rows are series
// expressions (twelve batches of ten), each session exporting it five times; beside it the
// same 120 expressions computed by SERIES commands five times over (each into the pool and
// then stored), and the session that only makes the series both start from. Reported as
// exports (or rounds of 120 expressions) per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using namespace quorin::bench;

constexpr int Rows = 120;
constexpr int Columns = 50;
constexpr int Rounds = 5;
constexpr int BaseSeries = 10;

void Word(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Counted(std::vector<std::uint8_t>& out, const std::string& text) {
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::string Expression(int r) {
    const int a = r % BaseSeries + 1;
    const int b = (r * 7) % BaseSeries + 1;
    return "S" + std::to_string(a) + "*1.5+S" + std::to_string(b) + "/" + std::to_string(r + 1);
}

std::string Quarter(int c) {
    return std::to_string(1990 + c / 4) + "Q" + std::to_string(c % 4 + 1);
}

// A table file of version 1010: rows 1..120 hold the expressions, columns 1..50 the quarters.
std::vector<std::uint8_t> TableFile() {
    std::vector<std::uint8_t> out;
    Word(out, 1010);
    Word(out, Rows);
    Word(out, Columns);
    out.push_back(0);  // notes
    for (int b : {16, 8, 0, 0, 2, 1, 1, 0, 0, 0, 0})
        out.push_back(static_cast<std::uint8_t>(b));
    for (int r = 1; r <= Rows; ++r) {
        out.insert(out.end(), {1, static_cast<std::uint8_t>(r)});
        for (int w : {1, 2})
            Word(out, w);
        out.insert(out.end(), {0, 0, 0});
        Word(out, 1);
        Counted(out, Expression(r));
    }
    for (int c = 1; c <= Columns; ++c) {
        out.insert(out.end(), {1, static_cast<std::uint8_t>(c)});
        for (int w : {1 + (c - 1) * 10, 9, 1})
            Word(out, w);
        out.insert(out.end(), {0, 0, 0, 0, 0, 0});
        Word(out, 0);
        out.insert(out.end(), {0, 0, 0});
        Word(out, 1);
        Counted(out, Quarter(c - 1));
    }
    out.insert(out.end(), {0, 0, 0, 0, 0});  // values, marks, zero styles, rows as zero, comma
    out.insert(out.end(), {255, 255, 255, 255, 0, 0, 0, 0});
    out.insert(out.end(), {0, 0});  // title items, transposed
    Word(out, 0);                   // text mode
    out.push_back(1);
    for (int w : {3, 3, 1})
        Word(out, w);
    out.insert(out.end(), {0, 0, 0, 2, 0});  // conversions, hidden columns, display flags
    out.insert(out.end(), {1, 1, 1, 1});     // printer kind and laser codes
    for (int w : {0, 0, 0})
        Word(out, w);
    out.push_back(0);
    for (int t = 0; t < 4; ++t)
        out.push_back(0);
    for (int w : {0, 0, 0})
        Word(out, w);
    out.push_back(0);
    Word(out, 0);
    Word(out, 0);
    out.insert(out.end(), {0, 0, 0, 0, 0, 1});
    Word(out, 0);
    out.push_back(0);
    Word(out, 0);
    Word(out, 0);
    out.insert(out.end(), {0, 0, 0, 0});
    Word(out, 1);
    out.push_back(0);  // stored text
    return out;
}

std::string SetUp() {
    std::string input = "SET FREQ QUARTERLY;\nSET PERIOD 1990Q1 2002Q2;\n";
    for (int s = 1; s <= BaseSeries; ++s) {
        input += "SERIES S" + std::to_string(s) + " = 100";
        for (int t = 1; t < Columns; ++t)
            input += ", " + std::to_string(100 + s * t);
        input += ";\n";
    }
    return input;
}

void BM_SetUpOnly(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    TimeSessions(state, SetUp() + "STOP;\n", 1);
}
BENCHMARK(BM_SetUpOnly)->Unit(benchmark::kMillisecond);

void BM_ExptableCsv(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    const std::vector<std::uint8_t> bytes = TableFile();
    std::ofstream("T.TBL", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::string session = SetUp();
    for (int k = 0; k < Rounds; ++k)
        session += "EXPTABLE <FORMAT=CSV> USING T;\n";
    TimeSessions(state, session + "STOP;\n", Rounds);
    if (!std::ifstream("T.CSV")) state.SkipWithError("the table was not written");
}
BENCHMARK(BM_ExptableCsv)->Unit(benchmark::kMillisecond);

void BM_SameExpressionsBySeries(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    std::string session = SetUp();
    for (int k = 0; k < Rounds; ++k)
        for (int r = 1; r <= Rows; ++r)
            session += "SERIES T = " + Expression(r) + ";\n";
    TimeSessions(state, session + "STOP;\n", Rounds);
}
BENCHMARK(BM_SameExpressionsBySeries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
