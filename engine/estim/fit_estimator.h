// The estimators of FIT for equations with autoregressive errors or grid-held coefficients:
// the driver that chooses among them, the Cochrane-Orcutt iteration, least squares on the
// autoregressive-transformed data, the grid search (Hildreth-Lu for AR grids) and Marquardt's
// method for moving-average terms, for coefficients inside expressions and at the points of
// grids over MA terms or expression coefficients. A grid over expression coefficients in an
// equation with AR or MA lags is answered SORRY.
#pragma once

#include <cstdint>
#include <vector>

#include "estim/equation_record.h"
#include "estim/equation_terms.h"
#include "estim/estimation_notices.h"
#include "estim/fit_data.h"
#include "estim/fit_least_squares.h"
#include "estim/fit_options.h"

namespace quorin {

struct fit_estimate_request {
    double ridge = 0.0;
    bool start_values_given = false;  // CONTINUE
    bool dependent_lagged = false;    // the left-hand side is also a regressor
    // An expression fit: the right-hand term's code and its coefficients' matrix elements.
    expr_node_type* expression = nullptr;
    std::vector<coefficient_element_type> elements;
    // Every expression term of the right-hand side with the series its columns read.
    std::vector<expr_node_type*> term_codes;
    std::vector<series_type*> term_series;
};

// A grid row (from, to, step) holds the values from + k * step for k = 0 .. GridRowSteps:
// counted, not summed, so that rounding neither adds a value nor loses the last one.
std::int32_t GridRowSteps(double from, double to, double step);
double GridRowValue(double from, double step, std::int32_t k);

// Fits the record's coefficients with the settings given, telling its trace and warnings to
// the sink. The outcome holds the fit-method code, the degrees of freedom for the statistics
// and whether the triangle already holds the covariance of the transformed regression.
// DFREEDOM, ERRMISS, LOTSMISS, GRIDFAIL, SORRY; messages ELIMIT, DIVERGED, ARMANLIN.
fit_outcome EstimateFitCoefficients(fit_data_type& data, equation_work_record& record,
                                    const fit_estimate_request& request,
                                    const fit_settings& settings, const nonlinear_settings& nl,
                                    notice_sink& sink);

// The Cochrane-Orcutt iteration alone on a record whose coefficients hold start values, for
// an estimator outside FIT, with the settings' LIMIT, DELRHO and PW; the triangle is left as
// the last pass made it.
struct cochrane_orcutt_outcome {
    bool limit_reached = false;
    bool failure = false;  // the least squares of a pass failed
    bool missing_exceeded = false;
};
cochrane_orcutt_outcome FitAutoregressiveErrors(equation_work_record& record,
                                                std::vector<double>& triangle, double ridge,
                                                std::int32_t tolerated,
                                                const fit_settings& settings,
                                                const nonlinear_settings& nl, notice_sink& sink);

}  // namespace quorin
