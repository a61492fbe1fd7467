// The data of one fit: the series of the equation's terms loaded or evaluated into the pool,
// the dummy series of the constant and the seasons, the coefficient table that says which
// series (at which lag) carries each coefficient, the common range of the fit, the weights,
// and the first stage of a two-stage fit. What lives here lasts one command; the equation
// itself is the workspace's (equation_workspace.h) and the estimators are fit_*'s.
#pragma once

#include <cstdint>
#include <vector>

#include "estim/equation_workspace.h"
#include "estim/estimation_notices.h"
#include "kernel/series_pool.h"

namespace quorin {

// One column of the fit: the value of period t is series->values()[t + offset - 1], NA
// where the series holds no value.
struct fit_column {
    series_type* series = nullptr;
    std::int32_t offset = 0;
};
inline double ColumnValue(const fit_column& column, std::int32_t t) {
    if (column.series == nullptr) return NA;
    const std::int64_t index = std::int64_t{t} + column.offset - 1;
    if (index < 0 || index >= column.series->value_count) return NA;
    return column.series->values()[index];
}

// out[i] = ColumnValue(column, first + i) for i < n: the held stretch copied whole, NA around
// it.
void GatherColumn(const fit_column& column, std::int32_t first, std::int32_t n, double* out);
// Whether the column's series holds every period of first .. first + n - 1.
bool HoldsSpan(const fit_column& column, std::int32_t first, std::int32_t n);
// The series' own values over first .. first + n - 1 where it holds them all, else nullptr.
const double* HeldSpan(const fit_column& column, std::int32_t first, std::int32_t n);
// The column's values over first .. first + n - 1: the series' own where it holds them all,
// else a copy in spare (n places) with NA around what it holds.
const double* ColumnSpan(const fit_column& column, std::int32_t first, std::int32_t n,
                         double* spare);

// A term's series as the fit sees it.
struct fit_term_data {
    series_type* series = nullptr;
    int slot = 0;
    std::int32_t first_data = 0;
    std::int32_t last_data = -1;
};

inline constexpr int EndogenousLimit = 5;

struct fit_data_type {
    std::vector<fit_term_data> terms;
    std::vector<fit_term_data> metric_terms;
    series_type* constant = nullptr;
    std::vector<series_type*> seasons;  // seasons 2..s
    // Positions 1..total, then the left-hand side: the coefficient table holds the actual
    // series, the regression table the first-stage series of the endogenous terms instead.
    std::vector<fit_column> coefficients;
    std::vector<fit_column> regression;
    std::int32_t total = 0;   // linear coefficients with the constant and seasonal ones
    std::int32_t linear = 0;  // L
    fit_column weight;
    bool weighted = false;
    std::int32_t weight_first = 0;
    std::int32_t weight_last = -1;
    int residual_slot = 0;
    series_type* residuals = nullptr;
    // The work series of the AR and MA iterations and Marquardt's search; a fit that needs
    // neither goes without them.
    bool process_series = true;
    series_type* spare1 = nullptr;
    series_type* spare2 = nullptr;
    std::int32_t presample = 0;  // the highest AR lag
    std::int32_t first = 0;      // the fit range
    std::int32_t last = -1;
    std::int32_t retain = 0;
    std::int32_t missing = 0;
    // Coefficients the linear solution left empty as collinear: they are not estimated.
    std::int32_t empty = 0;
    std::vector<double> triangle;
    // Two-stage least squares.
    bool instruments = false;
    std::vector<std::int32_t> endogenous;  // positions (1-based) of the endogenous terms
    std::vector<series_type*> first_stage;
};

// A fresh pool series over first..last holding value (NA for none); nullptr when the pool
// could not give one (the command status then says why).
series_type* RangeSeries(std::int32_t first, std::int32_t last, double value, int* slot = nullptr);

// A fresh pool series over first..last holding the values of column over those periods (NA
// where it has none), written once; nullptr as RangeSeries.
series_type* RangeSeriesOf(const fit_column& column, std::int32_t first, std::int32_t last,
                           int* slot);

// Loads the terms' series (evaluating expression terms), the weight series and, with
// instruments, the METRIC terms; makes the dummy and residual series. MIXFREQ.
void PrepareEquationData(fit_data_type& data, equation_workspace_type& workspace,
                         const Name16& weight_name);
// The coefficient table (and its copy, the regression table) and the work record's columns.
// MANYCOEF.
void BuildCoefficientTable(fit_data_type& data, equation_workspace_type& workspace);
// The fit range: the period in force narrowed to where every term (and METRIC term), at its
// lags, and the weight series have data.
void CommonFitRange(fit_data_type& data, const equation_workspace_type& workspace,
                    std::int32_t last_bound);
// Marks the terms named by the ENDO list as endogenous; instruments stay on only when one is.
// MANYENDO.
void FindEndogenousTerms(fit_data_type& data, const equation_workspace_type& workspace,
                         const Name16& endo_list);
// LOTSMISS, the error that ends a fit with more rows passed over than tolerated, with
// their count.
void ReportTooManyMissing(notice_sink& sink, std::int32_t missing);

// The first stage of a two-stage fit: each endogenous term's fitted values on the
// instruments replace it in the regression table. LOTSMISS.
void FirstStageFit(fit_data_type& data, const equation_workspace_type& workspace,
                   std::int32_t tolerate, notice_sink& sink);
// ZEROWGHT when a weight of the fit range is at or below 1e-6.
void CheckWeights(const fit_data_type& data);

}  // namespace quorin
