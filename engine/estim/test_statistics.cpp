// TEST's diagnostics: see test_statistics.h.
#include "estim/test_statistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"

namespace quorin {

namespace {

bool Present(double x) {
    return x < NA && x > -NA;
}

// A column of every regressor of the equation, then what is regressed on them.
std::vector<aux_column> EquationColumns(const test_data_type& data) {
    std::vector<aux_column> columns;
    for (const std::vector<double>& x : data.regressors)
        columns.push_back({&x, data.first, 0, NA});
    return columns;
}

std::vector<double> Squares(const std::vector<double>& values) {
    std::vector<double> out(values.size(), NA);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (Present(values[i])) out[i] = values[i] * values[i];
    return out;
}

// Periods of first .. last where the dependent value and every regressor are present.
std::int32_t PresentRows(const test_data_type& data, std::int32_t first, std::int32_t last) {
    std::int32_t rows = 0;
    for (std::int32_t t = first; t <= last; ++t) {
        const std::size_t i = static_cast<std::size_t>(t - data.first);
        bool present = i < data.y.size() && Present(data.y[i]);
        for (const std::vector<double>& x : data.regressors)
            present = present && i < x.size() && Present(x[i]);
        if (present) ++rows;
    }
    return rows;
}

// Drops the regressors whose part not explained by the regressors before them has a norm
// below 1e-7 of their own (a sum of squares below 1e-14 of theirs). A bound on the raw sum
// of squares would drop a well-determined constant beside trending regressors in the
// hundred thousands, which the fit itself and every reference keep. The dropped row is
// folded back with its weight, as the fit's own check does.
constexpr double RelativeSingular = 1.0e-14;

void DropSingularScaled(std::int32_t k, double* triangle, const std::vector<double>& squares) {
    const std::int32_t m = k + 1;
    std::vector<double> work(static_cast<std::size_t>(m) + 1, 0.0);
    for (std::int32_t i = 1; i <= k; ++i) {
        double& e = triangle[PackedIndex(i, i) - 1];
        const double own = squares[static_cast<std::size_t>(i - 1)];
        if (!(e > 0.0) || !(RelativeSingular * own * e > 1.0)) continue;
        const double weight = 1.0 / e;
        e = -1.0;
        std::fill(work.begin(), work.end(), 0.0);
        for (std::int32_t j = i + 1; j <= m; ++j) {
            double& entry = triangle[PackedIndex(i, j) - 1];
            work[static_cast<std::size_t>(j - 1)] = entry;
            entry = 0.0;
        }
        GivensInclude(m, work.data(), triangle, weight);
    }
}

// The constraints of a regression whose left-hand side is built from the residuals: the
// deviations from the fitted coefficients obey the equation's constraints with a right-hand
// side of 0, so a required sum of the lag coefficients becomes a sum of 0.
std::vector<lag_constraint_type> HomogeneousConstraints(
    const std::vector<lag_constraint_type>& constraints) {
    std::vector<lag_constraint_type> out = constraints;
    for (lag_constraint_type& c : out)
        if (Present(c.sum)) c.sum = 0.0;
    return out;
}

double Ratio(double numerator, double denominator) {
    if (!Present(numerator) || !Present(denominator) || denominator == 0.0) return NA;
    return numerator / denominator;
}

}  // namespace

double aux_column::At(std::int32_t t) const {
    const std::int64_t period = std::int64_t{t} - shift;
    const std::int64_t index = period - first;
    if (index < 0) return before_start;
    if (values == nullptr || index >= static_cast<std::int64_t>(values->size())) return NA;
    return (*values)[static_cast<std::size_t>(index)];
}

aux_result AuxiliaryRegression(const std::vector<aux_column>& columns, std::int32_t t1,
                               std::int32_t t2,
                               const std::vector<lag_constraint_type>& constraints) {
    aux_result out;
    const std::int32_t k = static_cast<std::int32_t>(columns.size()) - 1;
    const std::int32_t m = k + 1;
    if (k < 0) return out;
    out.triangle.assign(static_cast<std::size_t>(TriangleSize(k)), 0.0);
    std::vector<double> start(static_cast<std::size_t>(m), 0.0);
    StartRestrictedTriangle(m, 0, nullptr, out.triangle.data(), start.data(), constraints.data(),
                            static_cast<std::int32_t>(constraints.size()));
    for (std::int32_t i = 1; i <= k; ++i)
        if (out.triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)] == 0.0) ++out.held;
    std::vector<double> rows;
    std::vector<double> row(static_cast<std::size_t>(m));
    std::vector<double> squares(static_cast<std::size_t>(m), 0.0);
    for (std::int32_t t = t1; t <= t2; ++t) {
        bool present = true;
        for (std::int32_t j = 0; j < m; ++j) {
            row[static_cast<std::size_t>(j)] = columns[static_cast<std::size_t>(j)].At(t);
            present = present && Present(row[static_cast<std::size_t>(j)]);
        }
        // A missing value would enter the fold as a number: the period is left out.
        if (!present) continue;
        GivensInclude(m, row.data(), out.triangle.data(), 1.0);
        for (std::int32_t j = 0; j < m; ++j)
            squares[static_cast<std::size_t>(j)] +=
                row[static_cast<std::size_t>(j)] * row[static_cast<std::size_t>(j)];
        rows.insert(rows.end(), row.begin(), row.end());
        ++out.rows;
    }
    DropSingularScaled(k, out.triangle.data(), squares);
    out.b.assign(static_cast<std::size_t>(std::max(k, 1)), 0.0);
    std::int32_t empty = 0;
    GivensSolve(k, empty, out.triangle.data(), out.b.data());
    GivensRefineSolution(k, out.triangle.data(), out.rows, rows.data(), nullptr, out.b.data());
    for (std::int32_t i = 1; i <= k; ++i)
        if (!(out.triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)] > 0.0)) ++out.dropped;
    if (out.rows == 0) return out;

    // Both sums about the rows' own values, in two passes: the centred sum of squares of a
    // series with a large mean loses every digit when taken from raw sums.
    long double ssr = 0.0L, sum = 0.0L;
    for (std::int32_t r = 0; r < out.rows; ++r) {
        const double* x = rows.data() + static_cast<std::ptrdiff_t>(r) * m;
        long double u = x[k];
        for (std::int32_t j = 0; j < k; ++j)
            u -= static_cast<long double>(out.b[static_cast<std::size_t>(j)]) * x[j];
        ssr += u * u;
        sum += x[k];
    }
    const long double mean = sum / out.rows;
    long double tss = 0.0L;
    for (std::int32_t r = 0; r < out.rows; ++r) {
        const long double d = rows[static_cast<std::size_t>(r) * m + k] - mean;
        tss += d * d;
    }
    out.ssr = static_cast<double>(ssr);
    out.tss = static_cast<double>(tss);
    out.r2 = tss > 0.0L ? static_cast<double>(1.0L - ssr / tss) : NA;
    return out;
}

lm_result SerialCorrelationLmTest(const test_data_type& data, std::int32_t i, bool zero,
                                  test_failure& failure) {
    lm_result out;
    out.lag = i;
    failure = test_failure::None;
    const std::int32_t n = data.Count();
    const std::int32_t t1 = zero ? data.first : data.first + i;
    const std::int32_t periods = data.last - t1 + 1;
    if (periods < i + n + 10) {
        failure = test_failure::TooFewPeriods;
        return out;
    }
    if (i + n > CoefficientLimit) {
        failure = test_failure::TooManyLags;
        return out;
    }
    std::vector<aux_column> columns = EquationColumns(data);
    for (std::int32_t j = 1; j <= i; ++j)
        columns.push_back({&data.e, data.first, j, zero ? 0.0 : NA});
    columns.push_back({&data.e, data.first, 0, NA});
    aux_result aux =
        AuxiliaryRegression(columns, t1, data.last, HomogeneousConstraints(data.constraints));
    out.rows = aux.rows;
    if (Present(aux.r2)) out.lm = (aux.rows + (t1 - data.first)) * aux.r2;
    if (i == 1) {
        const std::int32_t k = n + 1;
        const double scale = Ratio(aux.ssr, static_cast<double>(aux.rows - n + aux.dropped));
        if (Present(scale) && aux.rows - n + aux.dropped > 0) {
            GivensCovariance(k, aux.triangle.data(), scale);
            const double b = aux.b[static_cast<std::size_t>(n)];
            const double v = aux.triangle[static_cast<std::size_t>(PackedIndex(k, k) - 1)];
            out.m_b = b;
            out.m_t = b * b * 1.0e-6 >= v ? NA : b / std::sqrt(v);
        }
    }
    return out;
}

sign_result SignTest(const test_data_type& data, std::int32_t i) {
    sign_result out;
    constexpr double Tiny = 1.0e-6;
    out.pairs = data.last - data.first - i + 1;
    for (std::int32_t t = data.first + i; t <= data.last; ++t) {
        const double a = data.e[static_cast<std::size_t>(t - data.first)];
        const double c = data.e[static_cast<std::size_t>(t - i - data.first)];
        // A missing residual has no sign; it is neither a pair nor a zero.
        if (!Present(a) || !Present(c)) continue;
        if (std::fabs(a) <= Tiny || std::fabs(c) <= Tiny) {
            ++out.zero;
            continue;
        }
        if (c > 0.0)
            ++(a > 0.0 ? out.pp : out.pm);
        else
            ++(a > 0.0 ? out.mp : out.mm);
    }
    const double cells[2][2] = {{static_cast<double>(out.pp), static_cast<double>(out.pm)},
                                {static_cast<double>(out.mp), static_cast<double>(out.mm)}};
    const double rows[2] = {cells[0][0] + cells[0][1], cells[1][0] + cells[1][1]};
    const double cols[2] = {cells[0][0] + cells[1][0], cells[0][1] + cells[1][1]};
    const double total = rows[0] + rows[1];
    // An empty row or column leaves an expected count of 0: the statistic has no value.
    if (rows[0] == 0.0 || rows[1] == 0.0 || cols[0] == 0.0 || cols[1] == 0.0) return out;
    double chi = 0.0;
    for (int s = 0; s < 2; ++s)
        for (int u = 0; u < 2; ++u) {
            const double expected = rows[s] * cols[u] / total;
            const double d = cells[s][u] - expected;
            chi += d * d / expected;
        }
    out.chi = chi;
    return out;
}

chow_result ChowTest(const test_data_type& data, std::int32_t break_period, std::int32_t freedom,
                     test_failure& failure) {
    chow_result out;
    failure = test_failure::None;
    const std::int32_t n = data.Count();
    const std::int32_t last = data.last - data.retain;
    const std::int32_t b = break_period;
    if (!(data.first < b && b < last)) {
        failure = test_failure::BadChowDate;
        return out;
    }
    out.after = last - b;
    const std::int32_t periods = last - data.first + 1;
    const std::int32_t before = periods - out.after;
    const bool first_large = before > n + freedom;
    const bool second_large = out.after > n + freedom;
    if (!first_large && !second_large) {
        failure = test_failure::ChowTooShort;
        return out;
    }
    std::vector<aux_column> columns = EquationColumns(data);
    columns.push_back({&data.y, data.first, 0, NA});
    const double s = data.ssr;
    if (first_large && second_large) {
        out.breakpoint = true;
        const aux_result one = AuxiliaryRegression(columns, data.first, b, data.constraints);
        const aux_result two = AuxiliaryRegression(columns, b + 1, last, data.constraints);
        // The constraints bind the coefficients of the whole fit as well as those of each part:
        // counted once in each part, they come back once.
        out.q1 = n - one.dropped - two.dropped + one.held;
        out.q2 = one.rows + two.rows - 2 * n + one.dropped + two.dropped;
        const double within = Present(one.ssr) && Present(two.ssr) ? one.ssr + two.ssr : NA;
        if (out.q1 > 0 && out.q2 > 0 && Present(s) && Present(within))
            out.f = Ratio((s - within) / out.q1, within / out.q2);
        return out;
    }
    out.predictive = true;
    const std::int32_t s1 = first_large ? data.first : b + 1;
    const std::int32_t s2 = first_large ? b : last;
    const aux_result sub = AuxiliaryRegression(columns, s1, s2, data.constraints);
    // The periods outside the sub-sample that the fit used.
    out.q1 = PresentRows(data, data.first, last) - sub.rows;
    out.q2 = sub.rows - n + sub.dropped;
    if (out.q1 > 0 && out.q2 > 0 && Present(s) && Present(sub.ssr))
        out.f = Ratio((s - sub.ssr) / out.q1, sub.ssr / out.q2);
    return out;
}

double JarqueBera(const test_data_type& data) {
    std::int32_t count = 0;
    long double sum = 0.0L;
    for (std::int32_t t = data.first; t <= data.last; ++t) {
        const double e = data.e[static_cast<std::size_t>(t - data.first)];
        if (!Present(e)) continue;
        ++count;
        sum += e;
    }
    if (count == 0) return NA;
    // Central moments about the mean taken first: from raw moments they cancel to noise.
    const long double mean = sum / count;
    long double m2 = 0.0L, m3 = 0.0L, m4 = 0.0L;
    for (std::int32_t t = data.first; t <= data.last; ++t) {
        const double e = data.e[static_cast<std::size_t>(t - data.first)];
        if (!Present(e)) continue;
        const long double d = e - mean;
        const long double d2 = d * d;
        m2 += d2;
        m3 += d2 * d;
        m4 += d2 * d2;
    }
    m2 /= count;
    m3 /= count;
    m4 /= count;
    if (m2 == 0.0L) return NA;
    const long double skewness = m3 / std::pow(m2, 1.5L);
    const long double kurtosis = m4 / (m2 * m2) - 3.0L;
    return static_cast<double>(count * (skewness * skewness / 6.0L + kurtosis * kurtosis / 24.0L));
}

criteria_result InformationCriteria(const test_data_type& data) {
    criteria_result out;
    std::int32_t count = 0;
    long double sum = 0.0L;
    for (std::int32_t t = data.first; t <= data.last; ++t) {
        const double e = data.e[static_cast<std::size_t>(t - data.first)];
        if (!Present(e)) continue;
        ++count;
        sum += static_cast<long double>(e) * e;
    }
    if (count == 0 || sum == 0.0L) return out;
    // -2 log-likelihood of the normal fit per period, so that M·AIC and M·SC are the
    // criteria on the likelihood scale.
    const double m = count;
    const double l =
        1.0 + std::log(2.0 * std::numbers::pi) + std::log(static_cast<double>(sum) / m);
    const double n = data.Count();
    out.aic = 2.0 * n / m + l;
    out.sc = n * std::log(m) / m + l;
    return out;
}

lm_statistic BreuschPaganGodfrey(const test_data_type& data) {
    lm_statistic out;
    out.df = data.Count() - 1;
    // Without a regressor beside the constant there is nothing the variance could depend on.
    if (out.df < 1) return out;
    const std::vector<double> squares = Squares(data.e);
    std::vector<aux_column> columns = EquationColumns(data);
    columns.push_back({&squares, data.first, 0, NA});
    const aux_result aux = AuxiliaryRegression(columns, data.first, data.last,
                                               HomogeneousConstraints(data.constraints));
    // Coefficients held by exact constraints are not free to explain the variance.
    out.df -= aux.held;
    if (Present(aux.r2) && out.df >= 1) out.lm = aux.rows * aux.r2;
    return out;
}

lm_statistic ArchTest(const test_data_type& data) {
    lm_statistic out;
    out.df = 1;
    const std::vector<double> squares = Squares(data.e);
    const std::vector<double> ones(squares.size(), 1.0);
    const std::vector<aux_column> columns = {
        {&squares, data.first, 1, NA}, {&ones, data.first, 0, NA}, {&squares, data.first, 0, NA}};
    const aux_result aux = AuxiliaryRegression(columns, data.first + 1, data.last, {});
    if (Present(aux.r2)) out.lm = aux.rows * aux.r2;
    return out;
}

}  // namespace quorin
