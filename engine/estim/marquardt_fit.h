// Marquardt's nonlinear least squares on the equation work record: a damped Gauss-Newton
// search on the scaled normal equations, lambda raised after a failed trial and lowered after
// a good one, with the NONLINEAR options' trace lines. What the residuals and the rows of
// derivatives are is the model's: the estimator only asks for them at the coefficients it
// writes into the record.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "estim/equation_record.h"

namespace quorin {

struct marquardt_model {
    // The residuals at the record's coefficients: sets the record's rss and missing count.
    std::function<void(equation_work_record&)> residuals;
    // Folds, for every observation of the fit range, the row of derivatives of the fitted
    // value with respect to the record's k coefficients and the residual into the triangle
    // (already cleared for k coefficients); rows with a missing place add to the record's
    // missing count instead.
    std::function<void(equation_work_record&, std::vector<double>&)> fold_rows;
    // The coefficients sit inside expressions: the record's refresh flag is set after a step.
    bool expression = false;
};

// Minimises the residual sum of squares over the record's k coefficients. limit_reached: the
// loop stopped after limit iterations (failed is then 0); failed: the search diverged or
// could not start. On return the record holds the best coefficients with their residuals and
// the triangle holds the rows of derivatives at that point.
void MarquardtFit(equation_work_record& record, const marquardt_model& model, std::int32_t limit,
                  bool& limit_reached, std::vector<double>& triangle, bool& failed,
                  std::int32_t tolerated);

}  // namespace quorin
