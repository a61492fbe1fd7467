// ESTIMATE at its limits: a generated system of 50 equations with 125 coefficients and 125
// instruments over 400 quarterly periods, estimated by three-stage least squares and by
// SURE in whole sessions. A session makes the series and equations once and then runs the
// command several times; the session without ESTIMATE commands is measured beside them, so
// the cost of one command is the difference divided by the commands. The same shape of
// system is timed in R's systemfit by tools/peers/system_bench_reference.R.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"

namespace quorin {
namespace {

using bench::SessionFolder;
using bench::TimeSessions;

// 49 stochastic equations and one identity.
constexpr int Equations = 49;
constexpr int Periods = 400;
constexpr int ConstantEquations = 27;  // 49 x 2 + 27 = 125 coefficients
constexpr int IdentityOperands = 75;   // 49 + 75 + the constant = 125 instruments
constexpr int CommandsPerSession = 3;

std::string Values(const std::vector<double>& values) {
    std::string out;
    for (std::size_t t = 0; t < values.size(); ++t) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10g", values[t]);
        out += std::string(t == 0 ? " " : t % 8 == 0 ? ",\n" : ", ") + text;
    }
    return out;
}

// Equation g: Y_g = 0.3 Y_(g+1) + X_g (+ 1 for the first 27) + noise; one identity sums the
// Z series, which become instruments.
std::string SystemSession(const char* method, int commands) {
    std::mt19937_64 random(20261214);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<std::vector<double>> x(Equations, std::vector<double>(Periods));
    std::vector<std::vector<double>> y(Equations, std::vector<double>(Periods, 0.0));
    std::vector<std::vector<double>> z(IdentityOperands, std::vector<double>(Periods));
    for (int t = 0; t < Periods; ++t) {
        std::vector<double> shock(Equations);
        for (int g = 0; g < Equations; ++g) {
            x[g][t] = 10.0 + normal(random);
            shock[g] = 0.5 * normal(random) + (g < ConstantEquations ? 1.0 : 0.0);
        }
        for (int round = 0; round < 60; ++round)
            for (int g = 0; g < Equations; ++g)
                y[g][t] = 0.3 * y[(g + 1) % Equations][t] + x[g][t] + shock[g];
        for (int j = 0; j < IdentityOperands; ++j)
            z[j][t] = normal(random);
    }
    std::string input =
        "SET FREQ QUARTERLY;\nSET PERIOD 1901Q1 2000Q4;\n"
        "SET EQUATION AUTOFIT NO;\n";
    for (int g = 0; g < Equations; ++g) {
        input += "SERIES X" + std::to_string(g) + " =" + Values(x[g]) + ";\n";
        input += "SERIES Y" + std::to_string(g) + " =" + Values(y[g]) + ";\n";
    }
    std::string sum;
    for (int j = 0; j < IdentityOperands; ++j) {
        input += "SERIES Z" + std::to_string(j) + " =" + Values(z[j]) + ";\n";
        sum += (j == 0 ? "" : " + ") + std::string("Z") + std::to_string(j);
    }
    input += "SERIES S = " + sum + ";\n";
    for (int g = 0; g < Equations; ++g)
        input += std::string("EQUATION <CONSTANT ") + (g < ConstantEquations ? "YES" : "NO") +
                 "> E" + std::to_string(g) + " Y" + std::to_string(g) + " = Y" +
                 std::to_string((g + 1) % Equations) + ", X" + std::to_string(g) + ";\n";
    input += "EQUATION <CONSTANT NO> SUMZ S = (" + sum + ");\n";
    for (int i = 0; i < commands; ++i)
        input += std::string("ESTIMATE <METHOD ") + method + " SERIES3 NO> E*, SUMZ;\n";
    input += "STOP;\n";
    return input;
}

void RunSessions(benchmark::State& state, const char* method, int commands) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    const std::string session = SystemSession(method, commands);
    TimeSessions(state, session, commands);
}

void BM_EstimateSessionWithoutCommands(benchmark::State& state) {
    RunSessions(state, "THREE", 0);
}
BENCHMARK(BM_EstimateSessionWithoutCommands)->Unit(benchmark::kMillisecond);

void BM_EstimateThreeStage(benchmark::State& state) {
    RunSessions(state, "THREE", CommandsPerSession);
}
BENCHMARK(BM_EstimateThreeStage)->Unit(benchmark::kMillisecond);

void BM_EstimateSure(benchmark::State& state) {
    RunSessions(state, "SURE", CommandsPerSession);
}
BENCHMARK(BM_EstimateSure)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorin

BENCHMARK_MAIN();
