// TEST's diagnostics: see test_statistics.h.
#include "estim/test_statistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "estim/least_squares.h"
#include "estim/linear_algebra.h"
#include "estim/vectors.h"

namespace quorin {

namespace {

// A NaN fails both comparisons and so is not present.
bool Present(double x) {
    return x < NA && x > -NA;
}

// A column of every regressor of the equation, then what is regressed on them.
std::vector<aux_column> EquationColumns(const test_data_type& data) {
    // The columns point into data and copy nothing, so data must outlive them. The caller appends
    // the dependent column last, which is where AuxiliaryRegression looks for it.
    std::vector<aux_column> columns;
    for (const std::vector<double>& x : data.regressors)
        columns.push_back({&x, data.first, 0, NA});
    return columns;
}

std::vector<double> Squares(const std::vector<double>& values) {
    // A missing residual stays NA; squaring the marker would make a number of it.
    std::vector<double> out(values.size(), NA);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (Present(values[i])) out[i] = values[i] * values[i];
    return out;
}

// Periods of first .. last where the dependent value and every regressor are present.
std::int32_t PresentRows(const test_data_type& data, std::int32_t first, std::int32_t last) {
    std::int32_t rows = 0;
    for (std::int32_t t = first; t <= last; ++t) {
        // A period before data.first wraps to a huge index, fails the size check and is not
        // counted.
        const std::size_t i = static_cast<std::size_t>(t - data.first);
        bool present = i < data.y.size() && Present(data.y[i]);
        for (const std::vector<double>& x : data.regressors)
            present = present && i < x.size() && Present(x[i]);
        if (present) ++rows;
    }
    return rows;
}

// The constraints of a regression whose left-hand side is built from the residuals: the
// deviations from the fitted coefficients obey the equation's constraints with a right-hand
// side of 0, so a required sum of the lag coefficients becomes a sum of 0.
std::vector<lag_constraint_type> HomogeneousConstraints(
    const std::vector<lag_constraint_type>& constraints) {
    std::vector<lag_constraint_type> out = constraints;
    // A required sum of 1 becomes 0, while a constraint whose sum is missing is left as it was.
    for (lag_constraint_type& c : out)
        if (Present(c.sum)) c.sum = 0.0;
    return out;
}

// A missing operand or a zero denominator gives NA instead of an infinity or a NaN.
double Ratio(double numerator, double denominator) {
    if (!Present(numerator) || !Present(denominator) || denominator == 0.0) return NA;
    return numerator / denominator;
}

}  // namespace

// The value at t is the one stored for t - shift. With first 10 and shift 2, period 13 reads index
// 1, and period 11 falls at index -1 and gives before_start. The 64-bit arithmetic keeps the
// subtractions from overflowing.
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
    // For a single regression with working room of its own; a caller with several passes its own
    // workspace to the other overload.
    least_squares_workspace work;
    return AuxiliaryRegression(columns, t1, t2, constraints, work);
}

aux_result AuxiliaryRegression(const std::vector<aux_column>& columns, std::int32_t t1,
                               std::int32_t t2, const std::vector<lag_constraint_type>& constraints,
                               least_squares_workspace& work) {
    aux_result out;
    // The last column is the dependent one and the rest are regressors. An empty list gives -1 and
    // returns the default result; a lone dependent column is allowed, with k = 0.
    const std::int32_t k = static_cast<std::int32_t>(columns.size()) - 1;
    if (k < 0) return out;
    least_squares_problem problem;
    problem.k = k;
    // The solver gets an offset to add to the period, matching aux_column::At: first 10 and shift
    // 2 give -12, so period 13 again reads index 1. A column without values is passed with length
    // 0.
    for (const aux_column& c : columns)
        problem.columns.push_back(
            {c.values == nullptr ? nullptr : c.values->data(),
             c.values == nullptr ? 0 : static_cast<std::int64_t>(c.values->size()),
             -(std::int64_t{c.shift} + c.first), c.before_start});
    problem.first = t1;
    problem.last = t2;
    problem.constraints = constraints;
    // A missing value would enter the fold as a number: the period is left out.
    problem.missing = missing_row_rule::NotPresent;
    // A singular column is dropped and counted instead of failing the regression; callers add the
    // count back to their degrees of freedom.
    problem.singular = singular_rule::DropScaledBySquares;
    problem.refine = refine_rule::Unweighted;
    problem.fit_sums = true;
    least_squares_solution fit = SolveLeastSquares(problem, work);
    out.dropped = fit.dropped;
    out.held = fit.held;
    out.rows = fit.rows;
    out.r2 = fit.r2;
    out.ssr = fit.ssr;
    out.tss = fit.tss;
    out.b = std::move(fit.coefficients);
    // Coefficients the solver did not return read as 0, and there is at least one element even
    // when k is 0.
    out.b.resize(static_cast<std::size_t>(std::max(k, 1)), 0.0);
    out.triangle = std::move(fit.triangle);
    return out;
}

// Regresses the residuals on the equation's regressors and their own lags 1 to i, and forms LM
// from the R² of that fit. The regression works in data.work although data is const, so two tests
// must not run on the same data at once.
lm_result SerialCorrelationLmTest(const test_data_type& data, std::int32_t i, bool zero,
                                  test_failure& failure) {
    lm_result out;
    out.lag = i;
    failure = test_failure::None;
    const std::int32_t n = data.Count();
    // With zero, the residuals before the range count as 0 and no period is lost; without it, the
    // first i periods are given up. For periods 1 to 50 and lag 2 that leaves 50 or 48.
    const std::int32_t t1 = zero ? data.first : data.first + i;
    const std::int32_t periods = data.last - t1 + 1;
    // There must be at least 10 more periods than coefficients: 3 regressors and 2 lags need 15.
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
    aux_result aux = AuxiliaryRegression(columns, t1, data.last,
                                         HomogeneousConstraints(data.constraints), data.work);
    out.rows = aux.rows;
    // The periods given up to the lags are added back to the rows: 48 rows, 2 lost periods and an
    // R² of 0.1 give (48 + 2) x 0.1 = 5. With zero nothing is added.
    if (Present(aux.r2)) out.lm = (aux.rows + (t1 - data.first)) * aux.r2;
    if (i == 1) {
        // The lagged residual follows the n regressors. With n = 3 it is coefficient 4, found at
        // b[3], and its variance is the last element of the packed 4 x 4 matrix, at index 9.
        const std::int32_t k = n + 1;
        const double scale = Ratio(aux.ssr, static_cast<double>(aux.rows - n + aux.dropped));
        if (Present(scale) && aux.rows - n + aux.dropped > 0) {
            // Works in place: afterwards the triangle holds the covariances, which is why the
            // variance is read only after this call.
            GivensCovariance(k, aux.triangle.data(), scale);
            const double b = aux.b[static_cast<std::size_t>(n)];
            const double v = aux.triangle[static_cast<std::size_t>(PackedIndex(k, k) - 1)];
            out.m_b = b;
            // A t ratio of 1000 or more in magnitude is taken to have no value. The same test
            // catches a variance of 0, even with b = 0, before the division.
            out.m_t = b * b * 1.0e-6 >= v ? NA : b / std::sqrt(v);
        }
    }
    return out;
}

sign_result SignTest(const test_data_type& data, std::int32_t i) {
    sign_result out;
    // Residuals no larger than this in magnitude count as zero and stay out of the sign table.
    constexpr double Tiny = 1.0e-6;
    out.pairs = data.last - data.first - i + 1;
    // Starting i periods in keeps the index of the earlier residual from going below 0.
    for (std::int32_t t = data.first + i; t <= data.last; ++t) {
        const double a = data.e[static_cast<std::size_t>(t - data.first)];
        const double c = data.e[static_cast<std::size_t>(t - i - data.first)];
        // A missing residual has no sign; it is neither a pair nor a zero.
        if (!Present(a) || !Present(c)) continue;
        if (std::fabs(a) <= Tiny || std::fabs(c) <= Tiny) {
            ++out.zero;
            continue;
        }
        // The sign of the earlier residual picks the row and that of the current one the column:
        // pm is a positive residual followed by a negative one.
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
    // Compares each count with the one expected if the signs were independent. Counts 6, 2, 2, 6
    // have margins of 8 and expect 4 in each cell, so each cell adds 4 / 4 = 1 and chi is 4.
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
    // The retained periods are taken off, so the range matches that of the fit that data.ssr comes
    // from.
    const std::int32_t last = data.last - data.retain;
    const std::int32_t b = break_period;
    // The break must lie strictly inside the range. The break period itself belongs to the first
    // part.
    if (!(data.first < b && b < last)) {
        failure = test_failure::BadChowDate;
        return out;
    }
    // Set before the length check, because ChowTests prints it even when the parts are too short.
    out.after = last - b;
    const std::int32_t periods = last - data.first + 1;
    const std::int32_t before = periods - out.after;
    // A part can be fitted by itself only with more than n + freedom periods. Take periods 1 to
    // 40, n = 3 and freedom 5: a break at 30 leaves 30 and 10, both above 8, and both parts are
    // fitted; a break at 35 leaves only 5 after it, and the predictive form is used.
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
        const aux_result one =
            AuxiliaryRegression(columns, data.first, b, data.constraints, data.work);
        const aux_result two =
            AuxiliaryRegression(columns, b + 1, last, data.constraints, data.work);
        // The constraints bind the coefficients of the whole fit as well as those of each part:
        // counted once in each part, they come back once.
        out.q1 = n - one.dropped - two.dropped + one.held;
        // In the example with the break at 30 and nothing missing, dropped or held, q1 is 3 and q2
        // is 40 - 6 = 34.
        out.q2 = one.rows + two.rows - 2 * n + one.dropped + two.dropped;
        const double within = Present(one.ssr) && Present(two.ssr) ? one.ssr + two.ssr : NA;
        if (out.q1 > 0 && out.q2 > 0 && Present(s) && Present(within))
            out.f = Ratio((s - within) / out.q1, within / out.q2);
        return out;
    }
    out.predictive = true;
    // Only the long part is fitted; the periods of the other enter through q1 and the sum of
    // squares of the whole fit.
    const std::int32_t s1 = first_large ? data.first : b + 1;
    const std::int32_t s2 = first_large ? b : last;
    const aux_result sub = AuxiliaryRegression(columns, s1, s2, data.constraints, data.work);
    // The periods outside the sub-sample that the fit used.
    out.q1 = PresentRows(data, data.first, last) - sub.rows;
    // With the break at 35 in the example, 35 rows are fitted, so q1 is 40 - 35 = 5 and q2 is 35 -
    // 3 = 32.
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
    // Residuals that are all equal have no spread to divide by.
    if (m2 == 0.0L) return NA;
    const long double skewness = m3 / std::pow(m2, 1.5L);
    // The 3 is the kurtosis of a normal distribution. Residuals -1, 1, -1, 1 have m2 = 1, m3 = 0
    // and m4 = 1, so the excess is -2 and the result is 4 x 4 / 24, about 0.67.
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
    // A perfect fit would take the logarithm of 0, so both criteria keep their defaults.
    if (count == 0 || sum == 0.0L) return out;
    // -2 log-likelihood of the normal fit per period, so that M·AIC and M·SC are the
    // criteria on the likelihood scale.
    const double m = count;
    const double l =
        1.0 + std::log(2.0 * std::numbers::pi) + std::log(static_cast<double>(sum) / m);
    const double n = data.Count();
    // With 50 residuals, a sum of squares of 50 and 3 regressors, l is about 2.838, AIC is 0.12
    // more, about 2.958, and SC is 3 x log(50) / 50 more, about 3.073.
    out.aic = 2.0 * n / m + l;
    out.sc = n * std::log(m) / m + l;
    return out;
}

lm_statistic BreuschPaganGodfrey(const test_data_type& data) {
    lm_statistic out;
    // One regressor is taken to be the constant and is not counted.
    out.df = data.Count() - 1;
    // Without a regressor beside the constant there is nothing the variance could depend on.
    if (out.df < 1) return out;
    // The squares are not scaled by the residual variance, since scaling the dependent column
    // leaves R² unchanged. They must live until the regression is done, because the column only
    // points to them.
    const std::vector<double> squares = Squares(data.e);
    std::vector<aux_column> columns = EquationColumns(data);
    columns.push_back({&squares, data.first, 0, NA});
    const aux_result aux = AuxiliaryRegression(columns, data.first, data.last,
                                               HomogeneousConstraints(data.constraints), data.work);
    // Coefficients held by exact constraints are not free to explain the variance.
    out.df -= aux.held;
    // With 4 regressors and one coefficient held, df is 2; 60 rows and an R² of 0.05 give an LM of
    // 3. If the held coefficients use up df, lm keeps its default.
    if (Present(aux.r2) && out.df >= 1) out.lm = aux.rows * aux.r2;
    return out;
}

// Regresses each squared residual on the one a period earlier and a constant; the single lag gives
// the 1 degree of freedom.
lm_statistic ArchTest(const test_data_type& data) {
    lm_statistic out;
    out.df = 1;
    const std::vector<double> squares = Squares(data.e);
    const std::vector<double> ones(squares.size(), 1.0);
    const std::vector<aux_column> columns = {
        {&squares, data.first, 1, NA}, {&ones, data.first, 0, NA}, {&squares, data.first, 0, NA}};
    // The first period has no earlier residual, so the regression starts one later. The equation's
    // constraints do not apply, as none of its coefficients are in this regression.
    const aux_result aux = AuxiliaryRegression(columns, data.first + 1, data.last, {}, data.work);
    if (Present(aux.r2)) out.lm = aux.rows * aux.r2;
    return out;
}

}  // namespace quorin
