// Least squares for FIT: the fit range's columns, weights, ridge, prior rows, exact
// restrictions and polynomial-lag constraints posed to the common driver (least_squares.h)
// with FIT's rules, what it found told, the recursive one-step values and coefficients, and
// the residuals. Reads the data of fit_data.h; writes the coefficients into the work record
// and leaves the triangle for the statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "estim/equation_record.h"
#include "estim/estimation_notices.h"
#include "estim/fit_data.h"
#include "estim/least_squares.h"
#include "estim/linear_algebra.h"

namespace quorin {

struct least_squares_settings {
    std::int32_t accuracy = 6;
    std::int32_t tolerate = 0;
    double ridge = 0.0;
    bool recursive = false;  // VSERIES or VCOEFFS
    bool ar_or_ma = false;   // the equation has AR or MA lags (forced least squares)
};

// What a fit ends with beyond the record's coefficients and the data's triangle.
struct fit_outcome {
    bool ok = true;  // false: the fit ended with an error, told to the sink
    FitMethod method = FitMethod::Specified;  // what the statistics are formed for
    std::int32_t df = 0;             // the degrees of freedom, where the estimator counts them
    bool covariance_placed = false;  // the triangle holds the transformed regression's covariance
    std::int32_t missing = 0;        // the rows passed over
};

// The memory a least-squares fit works in, owned by the caller and kept from fit to fit so
// that a fit allocates little once the first has sized it. One fit at a time uses it.
struct fit_workspace {
    least_squares_workspace solver;
    std::vector<const double*> sources;
    std::vector<double> spares, weight_spare, residuals, largest;
    std::vector<double> prior_rows, tightness;
};

// The recursive results, per period from first + total to the end of the fit range.
struct recursive_results {
    std::int32_t first = 0;
    std::vector<double> values;
    std::vector<std::vector<double>> coefficients;  // per coefficient
};

// Fits the table's regression over data.first .. data.last - RETAIN. The record carries the
// restrictions (exact ones have weight 0, priors their tightness) and the constraints, and
// receives the coefficients; the outcome tells whether it ended with an error and the rows
// passed over. LOTSMISS, BADNDF; messages MCCHK, MCFIX, MCCHKV, MCCHKVS, CONSTRAI, BADNDF.
fit_outcome LeastSquaresFit(fit_data_type& data, equation_work_record& record,
                            const least_squares_settings& settings, recursive_results* recursive,
                            fit_workspace& work, notice_sink& sink);

}  // namespace quorin
