// Start values of an equation's coefficients before an iterative fit: least squares for the
// linear coefficients, then, from the autocovariances of the residuals of that linear part,
// AR values by the extended Yule-Walker equations and MA values by Wilson's factorisation of
// the autocovariance generating function, with a stationarity and invertibility check that
// clamps a single coefficient into the admissible region.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "estim/equation_record.h"
#include "estim/estimation_notices.h"

namespace quorin {

// c(0) .. c(K) of the values about the mean of the present ones: every pair with a missing
// member is left out and N is the count of present values. Empty when N <= K.
std::vector<double> Autocovariances(const std::vector<double>& values, std::int32_t K);

// The AR values from A phi = b, A(i, j) = c(|q + l_i - l_j|), b(i) = c(q + l_i): after a
// failed solve the diagonal is raised by 1e-9, growing tenfold, at most ten attempts. False
// (and phi all 0) when every attempt failed.
bool YuleWalkerValues(const std::vector<double>& c, const std::vector<std::int32_t>& ar_lags,
                      std::int32_t q, std::vector<double>& phi);

// The autocovariances of the AR-filtered series at lag 0 and the MA lags.
std::vector<double> FilteredAutocovariances(const std::vector<double>& c,
                                            const std::vector<double>& phi,
                                            const std::vector<std::int32_t>& ar_lags,
                                            const std::vector<std::int32_t>& ma_lags);

// Wilson's Newton iteration for tau with sum tau(s) tau(s + k) = c'(k); theta = tau / tau(0).
// invertible tells whether a theta is admissible. MACONVER when 99 iterations end far from a
// solution. False (theta all 0) when the factorisation fails.
bool WilsonMaValues(const std::vector<double>& filtered,
                    const std::function<bool(const std::vector<double>&)>& invertible,
                    std::vector<double>& theta, notice_sink& sink);

// The check of the record's AR and MA values (margin 1e-8): outside their region ARIMAIUN
// lists them and a single AR or a single MA value is clamped to +-0.99999999; false when
// more than one AR or more than one MA value leaves nothing to clamp.
bool CheckStartValues(equation_work_record& record, notice_sink& sink);

// The largest MA lag of the equation: active terms and those on the grid.
std::int32_t LargestMaLag(const equation_work_record& record);

// The start values of the record's coefficients; failed when the AR or MA values lie outside
// their region and cannot be clamped (the callers report MAFAIL). With arma_for_ar the AR
// values of an equation without MA terms come from Yule-Walker too, else they start at 0.
// The record's missing count tells whether the linear part had too many missing rows.
void ArmaStartValues(equation_work_record& record, std::vector<double>& triangle,
                     std::int32_t tolerated, bool& failed, notice_sink& sink,
                     bool arma_for_ar = false);

}  // namespace quorin
