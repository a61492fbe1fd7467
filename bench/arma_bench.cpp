// Whole FIT commands of equations fitted by Marquardt's method, each session making its
// series once and fitting many times with the output thrown away: ARMA(1,1) with a constant
// on the first 400 observations of arma.gdt's series y (conditional least squares, BACKTRAK 0,
// and the default backcast of 10 periods), and NIST's Misra1a as an expression whose
// coefficients are elements of an INCLUDEd matrix, from NIST's first start. Reported as fits
// per second; tools/peers/arma_bench_reference.R times R's arima (method "CSS") and nls on the same
// data for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using namespace quorin::bench;

constexpr int Observations = 400;
constexpr int FitsPerSession = 50;

std::vector<double> ArmaSeries() {
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/fit/arma_css_reference.txt");
    std::string line;
    std::vector<double> values;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind != "series" || name != "y") continue;
        for (double v; words >> v && values.size() < Observations;)
            values.push_back(v);
    }
    return values;
}

std::string ValueList(const std::vector<double>& values) {
    std::string out;
    for (std::size_t t = 0; t < values.size(); ++t) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", values[t]);
        out += std::string(t == 0 ? " " : t % 8 == 0 ? ",\n" : ", ") + text;
    }
    return out;
}

std::string ArmaSession(int backtrak) {
    const std::vector<double> y = ArmaSeries();
    if (y.size() != Observations) return "";
    std::string input =
        "SET FREQ MONTHLY;\nSET PERIOD 1950M1 1983M4;\nSET EQUATION AUTOFIT NO;\n"
        "SET FIT BACKTRAK " +
        std::to_string(backtrak) +
        ";\nSET NONLINEAR CONVERGE 0.00000001;\nSERIES Y =" + ValueList(y) +
        ";\nEQUATION E Y NORHS AR FROM 1 TO 1 MA MAFROM 1 MATO 1;\n";
    for (int i = 0; i < FitsPerSession; ++i)
        input += "FIT;\n";
    return input + "STOP;\n";
}

std::string MisraSession() {
    std::string input =
        "SET PERIOD 1 14;\nSET EQUATION AUTOFIT NO;\n"
        "SERIES Y = 10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02, 44.82, 50.76, 55.05, "
        "61.01, 66.40, 75.47, 81.78;\n"
        "SERIES X = 77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3, "
        "536.8, 593.1, 689.1, 760.0;\n"
        "SET NONLINEAR CONVERGE 0.00000001 JRATIO 0.0000001 JMIN 0.0000000001;\n"
        "MATRIX B = [500, 0.0001]';\n"
        "EQUATION <CONSTANT NO> E Y = B[1] * (1 - EXP(-B[2] * X));\n";
    for (int i = 0; i < FitsPerSession; ++i)
        input += "MATRIX B = [500, 0.0001]';\nFIT INCLUDE B;\n";
    return input + "STOP;\n";
}

void RunSessions(benchmark::State& state, const std::string& session) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok() || session.empty()) {
        state.SkipWithError("no session folder or no data");
        return;
    }
    TimeSessions(state, session, FitsPerSession);
}

void BM_FitArma11Conditional(benchmark::State& state) {
    RunSessions(state, ArmaSession(0));
}
BENCHMARK(BM_FitArma11Conditional)->Unit(benchmark::kMillisecond);

void BM_FitArma11Backcast(benchmark::State& state) {
    RunSessions(state, ArmaSession(10));
}
BENCHMARK(BM_FitArma11Backcast)->Unit(benchmark::kMillisecond);

void BM_FitMisra1a(benchmark::State& state) {
    RunSessions(state, MisraSession());
}
BENCHMARK(BM_FitMisra1a)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
