// Least squares for FIT: the rows of the fit range folded into the regression triangle with
// their weights, ridge rows, prior rows and the exact restrictions and polynomial-lag
// constraints, the collinearity checks, the solution with one step of refinement, the
// recursive one-step values and coefficients, and the residuals. Reads the data of
// fit_data.h; writes the coefficients into the work record and leaves the triangle for the
// statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "estim/equation_record.h"
#include "estim/estimation_notices.h"
#include "estim/fit_data.h"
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
// that a fit allocates nothing once the first has sized it. One fit at a time uses it.
struct fit_workspace {
    // The rows the triangle holds besides its exact ones, kept for the refinement step.
    struct folded_rows {
        std::int32_t m = 0;
        std::vector<double> values;
        std::vector<double> weights;
        void Add(const double* row, double w) {
            values.insert(values.end(), row, row + m);
            weights.push_back(w);
        }
        std::int32_t Count() const { return static_cast<std::int32_t>(weights.size()); }
    };
    folded_rows rows;
    std::vector<const double*> sources;
    std::vector<double> row, spares, weight_spare, residuals, weights, largest;
    std::vector<unsigned char> present;
    std::vector<double> block_r, block_triangle;
    givens_workspace givens;  // the reflections' and the refinement's scratch
    std::vector<double> roots;
    // The rows by columns (column j at columns + j * stride) and their weights.
    std::vector<double> columns, column_weights;
    std::vector<unsigned char> passed;
    std::vector<double> gather_largest;
    std::vector<double> inverse;  // the unit factor's inverse for the condition estimate
};

// The recursive results, per period from first + total to the end of the fit range.
struct recursive_results {
    std::int32_t first = 0;
    std::vector<double> values;
    std::vector<std::vector<double>> coefficients;  // per coefficient
};

// The Theil-Goldberger weight of a prior row: the prior's standard deviation is its
// tightness t, the residual variance s2 that of the data rows, so the row enters with weight
// s2 / t^2. NA when either is missing or t is 0.
double PriorWeight(double s2, double tightness);

// sums[j] += sqrt(w[k]) rows[k][j] for the n rows (row-major, m values each) in their order,
// each column's sum on its own; roots is work memory.
void AddWeightedColumns(std::int32_t m, std::int32_t n, const double* values, const double* weights,
                        std::vector<double>& roots, double* sums);

// As AddWeightedColumns, the rows given by columns (column j at columns + j * stride): the
// same bits.
void AddWeightedColumnsByColumns(std::int32_t m, std::int32_t n, const double* columns,
                                 std::size_t stride, const double* weights,
                                 std::vector<double>& roots, double* sums);

// The n rows of the m columns (sources[j], weights from weight_source or 1 where it is null)
// into columns (column j at columns + j * stride) and weights, the rows to be passed over (a
// value or weight missing, a weight negative) left out and the others packed in their order,
// each value below 1/NA in size taken as 0: the values the fit gathers row by row. The
// places of the columns past the rows kept, up to n, may be written. passed and largest are
// work memory. Answers the rows kept.
std::int32_t GatherColumns(std::int32_t m, std::int32_t n, const double* const* sources,
                           const double* weight_source, std::size_t stride, double* columns,
                           double* weights, std::vector<unsigned char>& passed,
                           std::vector<double>& largest);

// Fits the table's regression over data.first .. data.last - RETAIN. The record carries the
// restrictions (exact ones have weight 0, priors their tightness) and the constraints, and
// receives the coefficients; the outcome tells whether it ended with an error and the rows
// passed over. LOTSMISS, BADNDF; messages MCCHK, MCFIX, MCCHKV, MCCHKVS, CONSTRAI, BADNDF.
fit_outcome LeastSquaresFit(fit_data_type& data, equation_work_record& record,
                            const least_squares_settings& settings, recursive_results* recursive,
                            fit_workspace& work, notice_sink& sink);

}  // namespace quorin
