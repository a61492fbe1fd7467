// FIT's least squares on one equation of 400 observations and 10 coefficients (9 regressors
// and the constant) read from pool series: the rows folded, solved and refined, the
// residuals and the statistics with the covariance, against LAPACK's QR solver dgels on the
// same data in the same run; the fold of its rows alone, one call a row and as one block; a
// Cochrane-Orcutt AR(1) fit of the same equation; and whole FIT commands through the command
// loop with their output thrown away. Each is reported as equations per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bank_bench_util.h"
#include "bench_util.h"
#include "estim/equation_workspace.h"
#include "estim/fit_data.h"
#include "estim/fit_estimator.h"
#include "estim/fit_least_squares.h"
#include "estim/fit_options.h"
#include "estim/lapack_test_util.h"
#include "estim/linear_algebra.h"
#include "estim/regression_statistics.h"

namespace {

using namespace quorin;
using namespace quorin::bench;

constexpr int Rows = 400;
constexpr int Regressors = 9;  // and the constant

// Columns of the regressors, then the dependent variable. Trending regressors (levels far
// from 0 that move slowly, as in most economic data) make an ill-conditioned regression with
// the constant, whose covariance factor takes a second pass.
std::vector<std::vector<double>> MakeColumns(bool trending) {
    std::mt19937_64 random(400);
    std::normal_distribution<double> normal;
    std::vector<std::vector<double>> out(Regressors + 1, std::vector<double>(Rows));
    double u = 0.0;
    for (int t = 0; t < Rows; ++t) {
        double y = 1.0;
        for (int j = 0; j < Regressors; ++j) {
            const double x = trending ? 1000.0 * (j + 1) + 0.5 * t + normal(random) * (j + 1)
                                      : normal(random) * (j + 1) + j;
            out[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)] = x;
            y += 0.5 * (j + 1) * x;
        }
        u = 0.6 * u + normal(random);
        out[Regressors][static_cast<std::size_t>(t)] = y + u;
    }
    return out;
}

const std::vector<std::vector<double>>& EquationColumns(bool trending = false) {
    static const std::vector<std::vector<double>> plain = MakeColumns(false);
    static const std::vector<std::vector<double>> trend = MakeColumns(true);
    return trending ? trend : plain;
}

// The fit's data as FIT prepares it, from pool series over periods 1..400.
struct prepared_fit {
    fit_data_type data;
    equation_work_record record;
    bool ok = false;
};

void PrepareFit(prepared_fit& fit, bool ar1, bool trending = false) {
    NextCommand();
    Settings.session.first_period = 1;
    Settings.session.last_period = Rows;
    const std::vector<std::vector<double>>& columns = EquationColumns(trending);
    fit_data_type& data = fit.data;
    std::vector<series_type*> series;
    for (const std::vector<double>& column : columns) {
        series_type* s = RangeSeries(1, Rows, NA);
        if (s == nullptr) return;
        for (int t = 0; t < Rows; ++t)
            s->values()[t] = column[static_cast<std::size_t>(t)];
        series.push_back(s);
    }
    series_type* constant = RangeSeries(1, Rows, 1.0);
    data.residuals = RangeSeries(1, Rows, NA, &data.residual_slot);
    data.spare1 = RangeSeries(1, Rows, NA);
    data.spare2 = RangeSeries(1, Rows, NA);
    if (constant == nullptr || data.spare2 == nullptr) return;
    for (int j = 0; j < Regressors; ++j)
        data.coefficients.push_back(
            {series[static_cast<std::size_t>(j)], series[static_cast<std::size_t>(j)]->offset});
    data.coefficients.push_back({constant, constant->offset});
    data.coefficients.push_back({series.back(), series.back()->offset});
    data.regression = data.coefficients;
    data.total = Regressors + 1;
    data.linear = Regressors;
    data.presample = ar1 ? 1 : 0;
    data.first = 1 + data.presample;
    data.last = Rows;
    equation_work_record& r = fit.record;
    for (int j = 0; j <= Regressors; ++j) {
        r.regressors.push_back(data.coefficients[static_cast<std::size_t>(j)].series);
        r.regressor_offsets.push_back(data.coefficients[static_cast<std::size_t>(j)].offset);
    }
    r.dependent = series.back();
    r.dependent_offset = series.back()->offset;
    r.residuals = data.residuals;
    r.regression_residuals = data.spare1;
    r.backward = data.spare2;
    r.first_period = data.first;
    r.last_period = data.last;
    r.n1 = Regressors;
    r.n2 = 1;
    r.presample = data.presample;
    if (ar1) r.ar_lags = {1};
    r.p = ar1 ? 1 : 0;
    r.k = data.total + r.p;
    r.ar_start = data.total + 1;
    fit.ok = true;
}

// The statistics of the fit, the sums (and their work memory) kept by the caller.
void Statistics(prepared_fit& fit, fit_accumulator_type& sums, FitMethod method) {
    fit_statistics_outcome outcome;
    std::vector<double> t_values(static_cast<std::size_t>(fit.record.k));
    FitStatistics(fit.record,
                  {.triangle = fit.data.triangle.data(),
                   .constant = true,
                   .t_statistics = t_values.data(),
                   .method = method},
                  sums, outcome);
    benchmark::DoNotOptimize(outcome.summary);
}

void FitLeastSquares(benchmark::State& state, bool trending) {
    RunFolder folder;
    prepared_fit fit;
    if (folder.path().empty() || !StartBankUnits(folder.path())) {
        state.SkipWithError("no engine units");
        return;
    }
    PrepareFit(fit, false, trending);
    if (!fit.ok) {
        state.SkipWithError("no pool series");
        return;
    }
    least_squares_settings settings;
    fit_workspace work;
    fit_accumulator_type sums;
    for (auto _ : state) {
        CommandStatus = 1;
        fit.record.k = fit.data.total;
        LeastSquaresFit(fit.data, fit.record, settings, nullptr, work, SessionNotices());
        Statistics(fit, sums, FitMethod::LeastSquares);
        benchmark::DoNotOptimize(fit.record.coefficients.v.data());
    }
    state.SetItemsProcessed(state.iterations());
    StopBankUnits();
}
void BM_FitLeastSquares(benchmark::State& state) {
    FitLeastSquares(state, false);
}
BENCHMARK(BM_FitLeastSquares);

// The same fit on trending regressors: the covariance factor's second pass included.
void BM_FitLeastSquaresTrending(benchmark::State& state) {
    FitLeastSquares(state, true);
}
BENCHMARK(BM_FitLeastSquaresTrending);

// The fold alone: the equation's 400 rows into a fresh triangle, one call a row, and as one
// block.
std::vector<double> EquationRows() {
    const std::vector<std::vector<double>>& columns = EquationColumns();
    const int m = Regressors + 2;
    std::vector<double> rows(static_cast<std::size_t>(Rows * m));
    for (int t = 0; t < Rows; ++t) {
        double* row = rows.data() + static_cast<std::ptrdiff_t>(t) * m;
        for (int j = 0; j < Regressors; ++j)
            row[j] = columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)];
        row[Regressors] = 1.0;
        row[Regressors + 1] = columns[Regressors][static_cast<std::size_t>(t)];
    }
    return rows;
}

void BM_GivensFoldRowByRow(benchmark::State& state) {
    const std::vector<double> rows = EquationRows();
    const int m = Regressors + 2;
    std::vector<double> triangle(static_cast<std::size_t>(TriangleSize(m - 1)));
    for (auto _ : state) {
        GivensClear(m, triangle.data());
        for (int t = 0; t < Rows; ++t)
            GivensInclude(m, rows.data() + static_cast<std::ptrdiff_t>(t) * m, triangle.data(),
                          1.0);
        benchmark::DoNotOptimize(triangle.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GivensFoldRowByRow);

void BM_GivensFoldBlock(benchmark::State& state) {
    const std::vector<double> rows = EquationRows();
    const int m = Regressors + 2;
    std::vector<double> triangle(static_cast<std::size_t>(TriangleSize(m - 1)));
    for (auto _ : state) {
        GivensClear(m, triangle.data());
        GivensIncludeRows(m, Rows, rows.data(), nullptr, triangle.data());
        benchmark::DoNotOptimize(triangle.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GivensFoldBlock);

// The block fold held to its two-lane form, the one every processor runs.
void BM_GivensFoldBlockPairs(benchmark::State& state) {
    SetGivensFoldPath(GivensFoldPath::Pairs);
    BM_GivensFoldBlock(state);
    SetGivensFoldPath(GivensFoldPath::Automatic);
}
BENCHMARK(BM_GivensFoldBlockPairs);

// The fold FIT takes on well-conditioned rows: Householder reflections down the columns, then
// the reflected triangle's rows into a fresh Givens triangle.
void BM_ReflectionsFold(benchmark::State& state) {
    const std::vector<double> rows = EquationRows();
    const int m = Regressors + 2;
    std::vector<double> triangle(static_cast<std::size_t>(TriangleSize(m - 1)));
    std::vector<double> r(static_cast<std::size_t>(m * m)), work;
    for (auto _ : state) {
        GivensClear(m, triangle.data());
        HouseholderTriangle(m, Rows, rows.data(), nullptr, r.data(), work);
        GivensIncludeRows(m, m, r.data(), nullptr, triangle.data());
        benchmark::DoNotOptimize(triangle.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReflectionsFold);

// dgels solves the same fit from the same columns; its residuals and statistics are left
// out, so LAPACK is credited with less work than FIT does.
void BM_LapackDgels(benchmark::State& state) {
    const std::vector<std::vector<double>>& columns = EquationColumns();
    const int m = Rows, n = Regressors + 1, nrhs = 1;
    std::vector<double> a(static_cast<std::size_t>(m * n)), b(Rows);
    int lwork = -1, info = 0;
    double query = 0;
    dgels_("N", &m, &n, &nrhs, a.data(), &m, b.data(), &m, &query, &lwork, &info, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    for (auto _ : state) {
        for (int j = 0; j < Regressors; ++j)
            std::copy(columns[static_cast<std::size_t>(j)].begin(),
                      columns[static_cast<std::size_t>(j)].end(), a.begin() + j * m);
        std::fill(a.begin() + Regressors * m, a.end(), 1.0);
        std::copy(columns[Regressors].begin(), columns[Regressors].end(), b.begin());
        dgels_("N", &m, &n, &nrhs, a.data(), &m, b.data(), &m, work.data(), &lwork, &info, 1);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LapackDgels);

void BM_FitCochraneOrcutt(benchmark::State& state) {
    RunFolder folder;
    prepared_fit fit;
    if (folder.path().empty() || !StartBankUnits(folder.path())) {
        state.SkipWithError("no engine units");
        return;
    }
    PrepareFit(fit, true);
    if (!fit.ok) {
        state.SkipWithError("no pool series");
        return;
    }
    ResetFitOptions();
    std::int32_t iterations = 0;
    fit_accumulator_type sums;
    for (auto _ : state) {
        CommandStatus = 1;
        fit.record.p = 1;
        fit.record.k = fit.data.total + 1;
        fit_estimate_request request;
        const fit_outcome outcome = EstimateFitCoefficients(
            fit.data, fit.record, request, FitUnit.fit, FitUnit.nonlinear, SessionNotices());
        Statistics(fit, sums, outcome.method);
        iterations += CommandStatus == 1 ? 1 : 0;
        benchmark::DoNotOptimize(fit.record.coefficients.v.data());
    }
    if (iterations == 0) state.SkipWithError("the fit failed");
    state.SetItemsProcessed(state.iterations());
    StopBankUnits();
}
BENCHMARK(BM_FitCochraneOrcutt);

// Whole FIT commands: a session that makes the series once and fits the equation many times.
constexpr int FitsPerSession = 200;

// The commands: the series as value lists, eight values a line, then the fits.
std::string FitSession() {
    const std::vector<std::vector<double>>& columns = EquationColumns();
    std::string input =
        "SET FREQ QUARTERLY;\nSET PERIOD 1901Q1 2000Q4;\nSET EQUATION AUTOFIT NO;\n";
    for (int j = 0; j <= Regressors; ++j) {
        input += j == Regressors ? "SERIES Y =" : "SERIES X" + std::to_string(j) + " =";
        input += SeriesValuesText(columns[static_cast<std::size_t>(j)]) + ";\n";
    }
    input += "EQUATION E Y = X0, X1, X2, X3, X4, X5, X6, X7, X8;\n";
    for (int i = 0; i < FitsPerSession; ++i)
        input += "FIT;\n";
    input += "STOP;\n";
    return input;
}

void BM_FitCommands(benchmark::State& state) {
    SessionFolder folder(QUORIN_SUPPORT_DIR);
    if (!folder.ok()) {
        state.SkipWithError("no session folder");
        return;
    }
    const std::string session = FitSession();
    TimeSessions(state, session, FitsPerSession);
}
BENCHMARK(BM_FitCommands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
