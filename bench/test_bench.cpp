// TEST's seven diagnostics on one equation of 400 observations and 10 coefficients (9
// regressors and the constant): the LM tests at lags 1 to 4 with Durbin's m, the sign test at
// lags 1 to 4, the Chow breakpoint test in the middle, Jarque-Bera, the criteria,
// Breusch-Pagan-Godfrey and ARCH(1); first the arithmetic alone on columns in memory, then
// whole TEST commands through the command loop after one FIT, their output thrown away.
// Each is reported as TEST commands (all seven tests) per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "estim/test_statistics.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

constexpr int Rows = 400;
constexpr int Regressors = 9;  // and the constant

// The regressors, the dependent variable and errors with AR(1) and ARCH-like structure.
struct equation_columns {
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    std::vector<double> u;
};

const equation_columns& Columns() {
    static const equation_columns columns = [] {
        std::mt19937_64 random(400);
        std::normal_distribution<double> normal;
        equation_columns out;
        out.x.assign(Regressors, std::vector<double>(Rows));
        double u = 0.0;
        for (int t = 0; t < Rows; ++t) {
            double y = 1.0;
            for (int j = 0; j < Regressors; ++j) {
                const double x = normal(random) * (j + 1) + j;
                out.x[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)] = x;
                y += 0.5 * (j + 1) * x;
            }
            u = 0.6 * u + normal(random) * (1.0 + 0.3 * std::fabs(u));
            out.u.push_back(u);
            out.y.push_back(y + u);
        }
        return out;
    }();
    return columns;
}

test_data_type Data() {
    const equation_columns& c = Columns();
    test_data_type data;
    data.first = 1;
    data.last = Rows;
    data.regressors = c.x;
    data.regressors.emplace_back(Rows, 1.0);
    data.y = c.y;
    // The errors stand in for the residuals: the tests cost the same on either.
    data.e = c.u;
    data.ssr = 0.0;
    for (double e : data.e)
        data.ssr += e * e;
    return data;
}

void BM_TestStatistics(benchmark::State& state) {
    const test_data_type data = Data();
    double sink = 0.0;
    for (auto _ : state) {
        test_failure failure = test_failure::None;
        for (std::int32_t i = 1; i <= 4; ++i)
            sink += SerialCorrelationLmTest(data, i, false, failure).lm;
        for (std::int32_t i = 1; i <= 4; ++i)
            sink += SignTest(data, i).chi;
        sink += ChowTest(data, Rows / 2, 5, failure).f;
        sink += JarqueBera(data);
        sink += InformationCriteria(data).aic;
        sink += BreuschPaganGodfrey(data).lm;
        sink += ArchTest(data).lm;
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TestStatistics);

constexpr int TestsPerSession = 100;

std::string TestSession() {
    const equation_columns& c = Columns();
    std::string input =
        "SET FREQ QUARTERLY;\nSET PERIOD 1901Q1 2000Q4;\nSET EQUATION AUTOFIT NO;\n";
    for (int j = 0; j <= Regressors; ++j) {
        const std::vector<double>& values =
            j == Regressors ? c.y : c.x[static_cast<std::size_t>(j)];
        input += j == Regressors ? "SERIES Y =" : "SERIES X" + std::to_string(j) + " =";
        for (int t = 0; t < Rows; ++t) {
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", values[static_cast<std::size_t>(t)]);
            input += std::string(t == 0 ? " " : t % 8 == 0 ? ",\n" : ", ") + text;
        }
        input += ";\n";
    }
    input += "EQUATION E Y = X0, X1, X2, X3, X4, X5, X6, X7, X8;\nFIT;\n";
    for (int i = 0; i < TestsPerSession; ++i)
        input +=
            "TEST ARLM YES FROM 1 TO 4 ARSIGN YES FROM 1 TO 4 CHOW 1950Q4 JBERA YES CRITERIA YES "
            "BPG YES ARCH YES;\n";
    input += "STOP;\n";
    return input;
}

void BM_TestCommands(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    const std::string session = TestSession();
    TimeSessions(state, session, TestsPerSession);
}
BENCHMARK(BM_TestCommands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
