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
#include "estim/estimation_notices.h"
#include "estim/fit_options.h"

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

struct marquardt_outcome {
    bool limit_reached = false;  // the loop stopped after limit iterations (not failed then)
    bool failed = false;         // the search diverged or could not start
    bool stuck = false;          // the derivatives failed at an accepted point (JACSTUCK)
};

// Minimises the residual sum of squares over the record's k coefficients, with the trace the
// settings ask for told to the sink. On return the record holds the best coefficients with
// their residuals and the triangle holds the rows of derivatives at that point.
marquardt_outcome MarquardtFit(equation_work_record& record, const marquardt_model& model,
                               const nonlinear_settings& nl, std::int32_t limit,
                               std::int32_t tolerated, std::vector<double>& triangle,
                               notice_sink& sink);

}  // namespace quorin
