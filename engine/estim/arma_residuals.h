// Residuals of equations with autoregressive errors on the equation work record: the
// regression residuals y - Xb, the innovations left after the AR filter, the residuals of
// the linear part alone, the layout of the coefficient blocks, the stationarity test of AR
// and MA polynomials of order one and two, and the number of missing observations a command
// tolerates. With moving-average terms the presample of the regression residuals is
// backcast and the innovations run over the MA terms too.
#pragma once

#include <cstdint>
#include <vector>

#include "estim/equation_record.h"
#include "estim/estimation_notices.h"
#include "estim/fit_options.h"
#include "kernel/series_pool.h"

namespace quorin {

// The value of period t of a series read at a record offset (t + offset - 1 into its
// values); NA outside what it holds.
inline double RecordValue(const series_type* series, std::int32_t offset, std::int32_t t) {
    if (series == nullptr) return NA;
    const std::int64_t index = std::int64_t{t} + offset - 1;
    if (index < 0 || index >= series->value_count) return NA;
    return series->values()[index];
}
inline void SetRecordValue(series_type* series, std::int32_t t, double value) {
    if (series == nullptr) return;
    const std::int64_t index = std::int64_t{t} + series->offset - 1;
    if (index >= 0 && index < series->value_count) series->values()[index] = value;
}
inline double Regressor(const equation_work_record& r, std::int32_t j, std::int32_t t) {
    return RecordValue(r.regressors[static_cast<std::size_t>(j)],
                       r.regressor_offsets[static_cast<std::size_t>(j)], t);
}
inline double Dependent(const equation_work_record& r, std::int32_t t) {
    return RecordValue(r.dependent, r.dependent_offset, t);
}
inline double Weight(const equation_work_record& r, std::int32_t t) {
    return r.weighted != 0 ? RecordValue(r.weights, r.weight_offset, t) : 1.0;
}
inline double Residual(const equation_work_record& r, std::int32_t t) {
    return RecordValue(r.residuals, r.residuals != nullptr ? r.residuals->offset : 0, t);
}

// The AR lag of a grid item of kind 1 (its index into the full AR list).
std::int32_t GridLag(const equation_work_record& record, const grid_item_type& item);
// The MA lag of a grid item of kind 3 (its index into the full MA list).
std::int32_t GridMaLag(const equation_work_record& record, const grid_item_type& item);

// The AR and MA lags with their coefficients: the active terms, then the grid items.
void ArmaLists(const equation_work_record& record, std::vector<std::int32_t>& ar_lags,
               std::vector<double>& phi, std::vector<std::int32_t>& ma_lags,
               std::vector<double>& theta);

// Where the residuals of an equation with MA terms start: the regression residuals at start
// (first - presample), the presample of U estimated back to backcast_start (count periods,
// the record's backtrak when the equation has an MA presample, lowered so that the largest lag
// and the backcast stay within 99 periods and after period 1), the innovations from
// first_innovation (first - count) on, 0 before it.
struct backcast_layout {
    std::int32_t start = 0;
    std::int32_t count = 0;
    std::int32_t backcast_start = 0;
    std::int32_t first_innovation = 0;
    std::int32_t reach = 0;  // the largest of the presample counts and the lags
    bool moving_average = false;
    bool lowered = false;
};
backcast_layout BackcastLayout(const equation_work_record& record);
// LOWBACK with the count used, when the backtrak asked for was lowered. Written once per fit
// by the estimator rather than at every evaluation of the residuals.
void ReportBackcastCount(const equation_work_record& record, notice_sink& sink);

// The block starts recounted from the counts; k = n1 + n2 + p + q + m.
void SetCoefficientLayout(equation_work_record& record);
// The regression residuals and, with AR terms (active or on the grid), the innovations,
// into the residual series; their sum of squares over first .. last - RETAIN into rss and
// the periods without one into missing.
void ComputeResiduals(equation_work_record& record);
// The residuals of the linear part alone, from first - presample to last.
void StructuralResiduals(equation_work_record& record);
// Whether the AR part (the active list when asked, and the AR grid items) lies inside the
// stationary region by the margin, and then the MA part likewise.
bool StationarityCheck(const equation_work_record& record, bool include_lists, double margin);
// The TOLERATE of the command's group: the FIT settings' for the equation commands, else
// GLOBAL's.
std::int32_t ToleratedMissing(const fit_settings& settings);

}  // namespace quorin
