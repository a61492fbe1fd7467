// The statistics that end every fit: sums over the residuals and the dependent variable of
// the estimation range, gathered over one call or several (one per pooled member), and on
// the last call the summary the regression report prints, the covariance of the
// coefficients in the regression triangle and their t-statistics. Nothing here writes a
// message: what cannot be formed is NA, and two flags tell the caller what to report.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "estim/equation_record.h"

namespace quorin {

// The memory one statistics call works in: the range's residuals, dependent values and
// weights where a series does not hold the whole range, and the present values kept for
// their centred sums. Held with the sums
// the caller owns, so that a caller that keeps them allocates nothing once they are sized.
struct fit_statistics_workspace {
    std::vector<double> e_span, y_span, w_span;
    std::vector<double> present_e, present_y;
};

// The sums one equation gathers across calls. The centred sums (a running mean and sum of
// squared deviations, each call's values joined to those before) give the total sum of squares and
// the spread of the residuals without the cancellation of the raw sums, which lose every digit for
// a level of 1e7 with a spread of 0.1.
struct fit_accumulator_type {
    double ssr = 0.0;     // sum of e^2
    double se1 = 0.0;     // sum of e
    double sy2 = 0.0;     // sum of y^2
    double sy = 0.0;      // sum of y
    double say = 0.0;     // sum of |y|
    double sre = 0.0;     // sum of (e / y)^2 while no y has been 0
    double slag = 0.0;    // sum of e(t) e(t-1)
    double sdw = 0.0;     // sum of (e(t) - e(t-1))^2
    double sseas = 0.0;   // sum of (e(t) - e(t-Q))^2; NA without the seasonal test
    double elast2 = 0.0;  // the last residual of the range, squared
    double spost = 0.0;   // sum of e^2 over the post-sample periods
    // Running mean and sum of squared deviations of the values less the first value seen,
    // which keeps the mean's own rounding far below the spread.
    double shift_y = 0.0, mean_y = 0.0, centred_y = 0.0;
    double shift_e = 0.0, mean_e = 0.0, centred_e = 0.0;
    std::int32_t ny = 0, ne = 0;
    std::int32_t seasonal_lag = 1;  // Q
    bool seasonal_test = false;
    bool zero_y_seen = false;
    FitMethod given_method =
        FitMethod::Specified;  // the method before a restricted one replaced it
    bool no_degrees_of_freedom = false;
    bool no_f_test = false;
    fit_statistics_workspace work;  // kept when the first call clears the sums
};

// What the report prints of a fit.
struct fit_summary_type {
    std::int32_t first_period = 0, last_period = 0, post_sample = 0;
    std::int32_t observations = 0;  // NE
    std::int32_t parameters = 0;    // K
    std::int32_t restrictions = 0;  // R
    double ssr = NA;
    double tss = NA;
    double mean_y = NA, mean_abs_y = NA, mean_residual = NA;
    double std_error = NA;
    double percent_rmse = NA;
    double r2 = NA, adjusted_r2 = NA;
    double f = NA;
    std::int32_t f_numerator_df = 0, f_denominator_df = 0;
    double durbin_watson = NA, seasonal_durbin_watson = NA;
    double post_sample_test = NA;
};

// ESTIMATE's view of a system as the t-statistics need it: per equation the place (1-based,
// 0 = absent) of each of its 19 coefficient blocks in its own coefficient list, its
// coefficients and t-statistics, and where its coefficients start in the system covariance.
inline constexpr int SystemBlocks = 19;
struct system_equation_type {
    std::array<std::int32_t, SystemBlocks> block_start{};
    const double* coefficients = nullptr;
    double* t_statistics = nullptr;
    std::int32_t system_offset = 0;  // system places before this equation's first coefficient
};
struct system_estimate_type {
    std::vector<system_equation_type> equations;
    const double* covariance = nullptr;  // packed over all the system's coefficients
    // The blocks SystemTStatistics walks: the lag sets of the terms (13 bytes each), whether
    // a constant, seasonal constants and a dummy block are present, and the dummy marks.
    std::vector<std::array<std::uint8_t, 13>> term_lags;
    bool constant = false;
    bool seasonal = false;
    bool dummies = false;
    std::array<std::uint8_t, 13> dummy_marks{};
    std::int32_t periods_per_year = 1;
};
// Block numbers: 1..15 the terms, then the constant, the seasonal block and the dummies.
inline constexpr int ConstantBlock = 16;
inline constexpr int SeasonalBlock = 17;
inline constexpr int DummyBlock = 18;

// The seasonal lag of a frequency: its periods per year, 2 for annual data; 0 where there is
// no seasonal test (lunar, weekly and daily data).
std::int32_t SeasonalLagOf(std::uint8_t frequency_kind, std::int32_t periods_per_year);

// What one statistics call is asked: where the call stands in a series of calls (one per
// pooled member), the triangle of the regression and where the t-statistics go (k values),
// and what the fit was.
struct fit_statistics_request {
    bool first_call = true;
    bool last_call = true;
    std::int32_t member_count = 1;
    system_estimate_type* system = nullptr;  // t-statistics of a system instead of the record's
    double* triangle = nullptr;
    bool constant = false;
    double* t_statistics = nullptr;
    // The coefficient place of the lagged dependent variable (0 for none); the Durbin h is
    // formed only when it is the first.
    std::int32_t lagged_dependent = 0;
    std::int32_t extra_df = 0;
    // Dummy rows fitted together with the observations (a prior's): they count in the
    // degrees of freedom and their residuals in the residual variance, as the rows of the
    // same least-squares fit they are.
    std::int32_t dummy_rows = 0;
    double dummy_ssr = 0.0;
    bool fixed_first = false;     // the first coefficient is held, not estimated
    std::int32_t empty = 0;       // coefficients dropped as collinear, not estimated
    bool ar_transformed = false;  // the triangle is already the covariance
    FitMethod method = FitMethod::Specified;
    // False when the caller forms the coefficients' variances itself: no triangle is then
    // scaled, and no t-statistic or Durbin h is formed (durbin_h stays NA).
    bool coefficient_statistics = true;
};

// What the calls have found: filled on the first call and completed on the last.
struct fit_statistics_outcome {
    FitMethod method = FitMethod::Specified;  // the request's, or its restricted counterpart
    double durbin_h = NA;
    std::int32_t df = 0;
    fit_summary_type summary;
    std::int32_t lagged_dependent = 0;  // 0 when the first coefficient is held
};

// Gathers the sums of one call over the record's estimation range (first_period ..
// last_period) and its retained post-sample periods; on the last call derives the summary,
// scales the triangle into the covariance and fills the t-statistics. The method of a
// restricted single equation is replaced by its restricted counterpart.
void FitStatistics(equation_work_record& record, const fit_statistics_request& request,
                   fit_accumulator_type& sums, fit_statistics_outcome& outcome);

// The forms of the running sums (those of a range whose values are all present, and the
// centred sums of every range): one period at a time, or four at once where the processor has
// four-lane arithmetic; both give the same bits. Automatic takes the widest the processor
// has; false (and nothing changed) for a form it lacks.
enum class SumsPath : std::uint8_t { Automatic, Single, Lanes };
bool SetSumsPath(SumsPath path);

// The restricted counterpart of a method; a method without one is itself.
FitMethod RestrictedMethod(FitMethod method);
// What a linear fit's method becomes when the regressors are replaced by their fit on
// instruments; a method without an instrumented form is itself.
FitMethod InstrumentedMethod(FitMethod method);

void BlockTStatistics(std::int32_t block, std::int32_t count, bool flag, bool blank_name,
                      system_estimate_type& system);
void SystemTStatistics(system_estimate_type& system);

}  // namespace quorin
