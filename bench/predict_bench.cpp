// PREDICT over 1,000 stored equations of five terms with AR 1 and 400 periods: a session made
// once stores the series and the equations with their coefficients; each run is a session
// that predicts them all dynamically with the AR correction and stores the predictions.
// Reported as equations per second. PredictPath alone is measured on the same shape.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "datacmd/predict_command.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

constexpr int Rows = 400;
constexpr int Terms = 5;
constexpr int Equations = 1000;

std::string SetupSession() {
    std::mt19937_64 random(105);
    std::normal_distribution<double> normal;
    std::string input =
        "SET FREQ QUARTERLY;\nSET PERIOD 1901Q1 2000Q4;\nSET EQUATION AUTOFIT NO;\n";
    for (int j = 0; j <= Terms; ++j) {
        input += j == Terms ? "SERIES Y =" : "SERIES X" + std::to_string(j) + " =";
        for (int t = 0; t < Rows; ++t) {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", normal(random) + j + 0.01 * t);
            input += std::string(t == 0 ? " " : t % 8 == 0 ? ",\n" : ", ") + text;
        }
        input += ";\n";
    }
    for (int e = 0; e < Equations; ++e) {
        // A wildcard selects at most 500 objects (the DATABANK LIMIT): two halves.
        const std::string name = (e < Equations / 2 ? "A" : "B") + std::to_string(e);
        input += "EQUATION " + name + " Y = X0, X1, X2, X3, X4 AR FROM 1 TO 1;\n";
        input += "IMPOSE 0.1, 0.2, 0.3, 0.4, 0.5, 1, " + std::to_string(0.5 + e * 1e-4) + ";\n";
    }
    input += "STOP;\n";
    return input;
}

void BM_PredictCommand(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    std::string setup = SetupSession();
    RunQuietSession(setup);
    const std::string session =
        "SET FREQ QUARTERLY;\nSET PERIOD 1901Q2 2000Q4;\nPREDICT A*;\nPREDICT B*;\nSTOP;\n";
    for (auto _ : state) {
        std::string input = session;
        RunQuietSession(input);
    }
    state.SetItemsProcessed(state.iterations() * Equations);
}
BENCHMARK(BM_PredictCommand)->Unit(benchmark::kMillisecond);

void BM_PredictPath(benchmark::State& state) {
    predict_path_input in;
    for (int t = 0; t < Rows; ++t) {
        in.exogenous.push_back(1.0 + 0.01 * t);
        in.dependent.push_back(1.0 + 0.01 * t + std::sin(t));
    }
    in.ar_lags = {1};
    in.ar_coefficients = {0.6};
    in.first = 1;
    in.start = 1;
    in.dynamic = true;
    for (auto _ : state) {
        predict_path_result r = PredictPath(in);
        benchmark::DoNotOptimize(r.prediction.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PredictPath);

}  // namespace

BENCHMARK_MAIN();
