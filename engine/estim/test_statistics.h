// The arithmetic of TEST's diagnostics on the residuals and regressors of a fitted
// least-squares equation: the auxiliary regressions, the LM tests for autoregressive errors
// with Durbin's m, the sign test, the Chow breakpoint and predictive tests, Jarque-Bera, the
// information criteria, Breusch-Pagan-Godfrey and ARCH(1). Works on plain columns of values;
// reading the command, gathering the equation's data and printing are test_command.h's.
// Periods with a missing value are left out of every statistic.
#pragma once

#include <cstdint>
#include <vector>

#include "estim/equation_record.h"
#include "estim/equation_terms.h"
#include "estim/least_squares.h"
#include "estim/linear_algebra.h"
#include "kernel/engine_base.h"

namespace quorin {

// The equation's data over its fit range first .. last (RETAIN periods included): the value
// of period t at [t - first].
struct test_data_type {
    std::int32_t first = 1;
    std::int32_t last = 0;
    std::int32_t retain = 0;
    std::vector<std::vector<double>> regressors;  // n columns, one per coefficient
    std::vector<double> y;
    std::vector<double> e;  // residuals of the fit
    std::vector<lag_constraint_type> constraints;
    double ssr = NA;  // residual sum of squares of the fit over first .. last - retain
    // Work memory of the auxiliary regressions, kept across the many one TEST runs: not part
    // of the data, so the statistics may use it through a const view.
    mutable least_squares_workspace work;
    std::int32_t Count() const { return static_cast<std::int32_t>(regressors.size()); }
};

// A column of an auxiliary regression: values[t - shift - first]; before the start the
// column reads before_start (NA, or 0 for presample residuals taken as zero).
struct aux_column {
    const std::vector<double>* values = nullptr;
    std::int32_t first = 1;
    std::int32_t shift = 0;
    double before_start = NA;
    double At(std::int32_t t) const;
};

struct aux_result {
    std::int32_t dropped = 0;  // k_d: regressors dropped and places held by exact constraints
    std::int32_t held = 0;     // places held by exact constraints before any row
    std::int32_t rows = 0;     // periods with every value present
    double r2 = NA;
    double ssr = NA;
    double tss = NA;
    std::vector<double> b;
    std::vector<double> triangle;  // order K + 1, after the fold
};

// Least squares of the last column on the first K over t1 .. t2 (K = columns - 1), starting
// from the polynomial-lag constraint rows given. Rows with a missing value are left out.
aux_result AuxiliaryRegression(const std::vector<aux_column>& columns, std::int32_t t1,
                               std::int32_t t2,
                               const std::vector<lag_constraint_type>& constraints);
// The same in work memory the caller keeps.
aux_result AuxiliaryRegression(const std::vector<aux_column>& columns, std::int32_t t1,
                               std::int32_t t2, const std::vector<lag_constraint_type>& constraints,
                               least_squares_workspace& work);

struct lm_result {
    std::int32_t lag = 0;
    double lm = NA;         // LM statistic, chi-square with lag degrees of freedom
    double m_t = NA;        // Durbin's m test at lag 1: t of the first lagged residual
    double m_b = NA;        // and its coefficient
    std::int32_t rows = 0;  // rows of the auxiliary regression
};
// The codes of the failures the tests report; 0 when none.
enum class test_failure : std::uint8_t {
    None,
    TooFewPeriods,
    TooManyLags,
    BadChowDate,
    ChowTooShort
};

// LM test at lag i. zero: residuals before first count as 0 and the regression starts at
// first; otherwise at first + i. The statistic is (rows used + periods skipped at the start)
// times R², which is (last - first + 1)·R² when nothing is missing.
lm_result SerialCorrelationLmTest(const test_data_type& data, std::int32_t i, bool zero,
                                  test_failure& failure);

struct sign_result {
    std::int32_t pairs = 0;  // last - first - i + 1
    std::int32_t zero = 0;
    std::int32_t pp = 0, pm = 0, mp = 0, mm = 0;  // sign of the lag first
    double chi = NA;  // Pearson's statistic; NA when a row or a column of the table is empty
};
sign_result SignTest(const test_data_type& data, std::int32_t i);

struct chow_result {
    std::int32_t after = 0;  // D, periods after the break
    bool breakpoint = false;
    bool predictive = false;
    std::int32_t q1 = 0, q2 = 0;  // degrees of freedom of the F statistic
    double f = NA;
};
// break_period is B: the first sub-sample ends there. freedom: a sub-sample is estimated only
// with more than n + freedom periods.
chow_result ChowTest(const test_data_type& data, std::int32_t break_period, std::int32_t freedom,
                     test_failure& failure);

double JarqueBera(const test_data_type& data);

struct criteria_result {
    double aic = NA;
    double sc = NA;
};
criteria_result InformationCriteria(const test_data_type& data);

struct lm_statistic {
    double lm = NA;
    std::int32_t df = 0;
};
lm_statistic BreuschPaganGodfrey(const test_data_type& data);
lm_statistic ArchTest(const test_data_type& data);

}  // namespace quorin
