// The rows of derivatives of an equation with autoregressive errors at its current
// coefficients, folded into a regression triangle after the equation's restriction rows:
// what the covariance of the coefficients is formed from and what Marquardt's method steps
// on. With MA terms the derivatives run through the MA recursions over the whole range.
#pragma once

#include <vector>

#include "estim/equation_record.h"
#include "estim/estimation_notices.h"
#include "estim/fit_options.h"

namespace quorin {

// The restrictions of the record laid out for k coefficients: the right-hand side moved to
// place k + 1.
std::vector<restriction_row_type> RestrictionsForWidth(const equation_work_record& record,
                                                       std::int32_t linear, std::int32_t k);

// Clears the triangle for k coefficients (the first `linear` of them linear) and the column
// after them, and folds in first the record's restrictions and its lag constraints. Returns
// the restrictions as laid out for k coefficients.
std::vector<restriction_row_type> StartEquationTriangle(const equation_work_record& record,
                                                        std::int32_t linear, std::int32_t k,
                                                        std::vector<double>& triangle);

// Folds the untransformed rows of the periods from .. end (the linear regressors, then the
// dependent variable) into a triangle started for the linear coefficients, with their
// weights; each row with a missing place or weight adds one to the record's missing count.
void FoldLinearRows(equation_work_record& record, std::vector<double>& triangle, std::int32_t from,
                    std::int32_t end);

// Folds, for every period of the fit range, the row of the innovation's derivatives with
// respect to the linear, AR and MA coefficients (the transformed regressors, the lagged
// regression residuals, the lagged innovations) and the innovation itself, with the period's
// weight; with SHOWJAC each row is listed first. A period with a
// missing place writes MISOBS with the period and counts as missing. With omit_arma (FIT's
// OLS) the AR places are left out.
void BuildJacobianRows(equation_work_record& record, std::vector<double>& triangle, bool omit_arma,
                       const nonlinear_settings& nl, notice_sink& sink);

}  // namespace quorin
