// The rows of derivatives of an equation with autoregressive errors at its current
// coefficients, folded into a regression triangle after the equation's restriction rows:
// what the covariance of the coefficients is formed from. Moving-average and nonlinear
// places belong to the Marquardt estimator and are not built here.
#pragma once

#include <vector>

#include "estim/equation_record.h"

namespace quorin {

// The restrictions of the record laid out for k coefficients: the right-hand side moved to
// place k + 1.
std::vector<restriction_row_type> RestrictionsForWidth(const equation_work_record& record,
                                                       std::int32_t linear, std::int32_t k);

// Folds, for every period of the fit range, the row of the innovation's derivatives with
// respect to the linear and AR coefficients (the transformed regressors and the lagged
// regression residuals) and the innovation itself, with the period's weight. A period with a
// missing place writes MISOBS with the period and counts as missing. With omit_arma (FIT's
// OLS) the AR places are left out.
void BuildJacobianRows(equation_work_record& record, std::vector<double>& triangle, bool omit_arma);

}  // namespace quorin
