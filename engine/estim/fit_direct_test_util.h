// Test-only: FIT's estimators called without a session: the columns of a fit on series
// records outside the pool, and least squares worked out apart from the engine (the normal
// equations solved in extended precision) to check what the estimators find.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "estim/arma_test_util.h"
#include "estim/fit_data.h"

namespace quorin::fixture {

// b minimising sum w (y - x b)^2 over the rows (x a row of values, y its left-hand side).
inline std::vector<double> NormalEquations(const std::vector<std::vector<double>>& x,
                                           const std::vector<double>& y,
                                           const std::vector<double>& w) {
    const std::size_t k = x.empty() ? 0 : x[0].size();
    std::vector<std::vector<long double>> a(k, std::vector<long double>(k + 1, 0.0L));
    for (std::size_t t = 0; t < x.size(); ++t)
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t j = 0; j < k; ++j)
                a[i][j] += static_cast<long double>(w[t]) * x[t][i] * x[t][j];
            a[i][k] += static_cast<long double>(w[t]) * x[t][i] * y[t];
        }
    for (std::size_t p = 0; p < k; ++p) {
        std::size_t pivot = p;
        for (std::size_t i = p + 1; i < k; ++i)
            if (std::fabs(a[i][p]) > std::fabs(a[pivot][p])) pivot = i;
        std::swap(a[p], a[pivot]);
        for (std::size_t i = 0; i < k; ++i) {
            if (i == p) continue;
            const long double f = a[i][p] / a[p][p];
            for (std::size_t j = p; j <= k; ++j)
                a[i][j] -= f * a[p][j];
        }
    }
    std::vector<double> b(k);
    for (std::size_t i = 0; i < k; ++i)
        b[i] = static_cast<double>(a[i][k] / a[i][i]);
    return b;
}

inline double SumOfSquares(const std::vector<std::vector<double>>& x, const std::vector<double>& y,
                           const std::vector<double>& w, const std::vector<double>& b) {
    long double sum = 0.0L;
    for (std::size_t t = 0; t < x.size(); ++t) {
        long double e = y[t];
        for (std::size_t j = 0; j < b.size(); ++j)
            e -= static_cast<long double>(x[t][j]) * b[j];
        sum += w[t] * e * e;
    }
    return static_cast<double>(sum);
}

// The data of a fit of y on the columns over periods 1 .. n (no lags), weighted when weights
// are given.
class DirectFitData {
  public:
    DirectFitData(const std::vector<std::vector<double>>& columns, const std::vector<double>& y,
                  const std::vector<double>& weights = {}) {
        const std::int32_t n = static_cast<std::int32_t>(y.size());
        for (const std::vector<double>& column : columns)
            data.coefficients.push_back(Column(column));
        data.coefficients.push_back(Column(y));
        data.regression = data.coefficients;
        data.total = static_cast<std::int32_t>(columns.size());
        data.linear = data.total;
        if (!weights.empty()) {
            data.weight = Column(weights);
            data.weighted = true;
        }
        data.residuals = Column(std::vector<double>(y.size(), NA)).series;
        data.first = 1;
        data.last = n;
        record.k = data.total;
    }

    fit_data_type data;
    equation_work_record record;

  private:
    fit_column Column(const std::vector<double>& values) {
        owned_.push_back(std::make_unique<OwnedSeries>(1, values));
        series_type* series = owned_.back()->get();
        return {series, series->offset};
    }
    std::vector<std::unique_ptr<OwnedSeries>> owned_;
};

}  // namespace quorin::fixture
