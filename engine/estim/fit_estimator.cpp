// The estimators for autoregressive errors and grids: see fit_estimator.h.
#include "estim/fit_estimator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "estim/arma_residuals.h"
#include "estim/arma_start_values.h"
#include "estim/fit_least_squares.h"
#include "estim/jacobian_rows.h"
#include "estim/least_squares.h"
#include "estim/linear_algebra.h"
#include "estim/marquardt_expression.h"
#include "estim/marquardt_fit.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"

namespace quorin {

namespace {

bool Ok() {
    return CommandStatus == 1;
}

// What the estimators here read besides the record: the settings handed down and the sink
// they tell through.
struct fit_context {
    const fit_settings& fit;
    const nonlinear_settings& nl;
    notice_sink& sink;
};

// Marquardt's search (code 10): false when the fit cannot be finished (an error, or more
// missing rows than tolerated) or did not converge; the limit is told. A search that
// diverged or whose derivatives failed at a later point fails the command: its last point
// is no estimate, and nothing of it may reach the equation or the INCLUDEd matrices.
bool RunMarquardt(equation_work_record& r, const marquardt_model& model,
                  std::vector<double>& triangle, std::int32_t tolerated, fit_outcome& out,
                  const fit_context& c) {
    const marquardt_outcome search =
        MarquardtFit(r, model, c.nl, c.fit.LIMIT, tolerated, triangle, c.sink);
    out.method = FitMethod::Marquardt;
    BreakFlag.store(0);
    if (!Ok()) return false;
    if (r.missing > c.fit.TOLERATE) {
        ReportTooManyMissing(c.sink, r.missing);
        return false;
    }
    if (search.limit_reached) {
        c.sink.Message("ELIMIT");
    } else if (search.failed || search.stuck) {
        c.sink.Error("DIVERGED");
        return false;
    }
    return true;
}

double& ArCoefficient(equation_work_record& r, std::int32_t i) {
    return r.coefficients.v[static_cast<std::size_t>(r.ar_start - 1 + i)];
}

// Solves the triangle of order p + 1 into the coefficients from place start, the rows below
// 1e-8 dropped first.
void SolveInto(std::int32_t p, std::vector<double>& triangle, double* coefficients) {
    bool singular = false;
    GivensSingularTest(p, triangle.data(), singular, 0.0);
    if (singular) GivensDropSingular(p, triangle.data(), 0.0);
    std::int32_t empty = 0;
    GivensSolve(p, empty, triangle.data(), coefficients);
}

// What one transformed least-squares step needs beyond the record.
struct transformed_settings {
    double ridge = 0.0;
    bool pw = false;
    std::int32_t tolerated = 0;
};

// The row of period t on the AR-transformed data: false when the row has no transformed
// value (its lags reach before the presample), with the row's values NA when one is missing.
bool TransformedRow(const equation_work_record& r, std::int32_t t, bool pw_used,
                    const std::vector<std::int32_t>& lags, const std::vector<double>& phi,
                    std::vector<double>& row) {
    const std::int32_t linear = r.n1 + r.n2;
    const std::int32_t earliest = r.first_period - r.presample;
    for (std::int32_t j = 0; j < linear; ++j)
        row[static_cast<std::size_t>(j)] = Regressor(r, j, t);
    row[static_cast<std::size_t>(linear)] = Dependent(r, t);
    for (std::size_t i = 0; i < lags.size(); ++i) {
        const std::int32_t s = t - lags[i];
        if (s >= earliest) {
            for (std::int32_t j = 0; j < linear; ++j) {
                double& x = row[static_cast<std::size_t>(j)];
                const double lagged = Regressor(r, j, s);
                x = IsMissing(x) || IsMissing(lagged) ? NA : x - phi[i] * lagged;
            }
            double& y = row[static_cast<std::size_t>(linear)];
            const double lagged = Dependent(r, s);
            y = IsMissing(y) || IsMissing(lagged) ? NA : y - phi[i] * lagged;
        } else if (pw_used && lags[i] == 1 && t == earliest) {
            // The first observation of Prais-Winsten: every column of the row, the constant
            // and the seasonal dummies with the regressors, scaled alike.
            const double rho = std::clamp(phi[i], -0.99, 0.99);
            const double scale = std::sqrt(1.0 - rho * rho);
            for (std::int32_t j = 0; j <= linear; ++j) {
                double& v = row[static_cast<std::size_t>(j)];
                if (!IsMissing(v)) v *= scale;
            }
        } else {
            return false;
        }
    }
    return true;
}

// Least squares for the linear coefficients on the data transformed by the AR terms (active
// and on the grid) at their current values, with ridge and prior rows; the residuals
// re-evaluated. failure: fewer usable rows than linear coefficients.
void FitTransformedLeastSquares(equation_work_record& r, bool& failure,
                                std::vector<double>& triangle, const transformed_settings& s,
                                bool& pw_used) {
    const std::int32_t linear = r.n1 + r.n2;
    std::vector<std::int32_t> lags;
    std::vector<double> phi;
    for (std::int32_t i = 0; i < r.p; ++i) {
        lags.push_back(r.ar_lags[static_cast<std::size_t>(i)]);
        phi.push_back(ArCoefficient(r, i));
    }
    for (const grid_item_type& item : r.grid_items)
        if (r.g > 0 && item.kind == 1) {
            lags.push_back(GridLag(r, item));
            phi.push_back(item.value);
        }
    const std::int32_t first_active = r.p > 0 ? r.ar_lags[0] : (lags.empty() ? 0 : lags[0]);
    pw_used = s.pw && r.full_p == 1 && r.full_q == 0 && first_active == 1;
    r.missing = 0;
    failure = false;
    bool solved = true;
    if (linear > 0) {
        const std::int32_t m = linear + 1;
        const std::vector<restriction_row_type> exact = RestrictionsForWidth(r, linear, linear);
        std::vector<double> row(static_cast<std::size_t>(m));
        std::vector<double> rows, weights;
        const std::int32_t from = pw_used ? r.first_period - r.presample : r.first_period;
        const std::int32_t to = r.last_period - r.retain;
        const auto room = static_cast<std::size_t>(std::max(to - from + 1, 0));
        rows.reserve(room * static_cast<std::size_t>(m));
        weights.reserve(room);
        for (std::int32_t t = from; t <= to; ++t) {
            if (!TransformedRow(r, t, pw_used, lags, phi, row)) continue;
            rows.insert(rows.end(), row.begin(), row.end());
            weights.push_back(Weight(r, t));
        }
        least_squares_problem problem;
        problem.k = linear;
        problem.rows = rows;
        problem.row_weights = weights;
        problem.row_count = static_cast<std::int32_t>(weights.size());
        // The block fold passes a row holding a missing value as the fold of one row does,
        // and the refinement passes it too.
        problem.fold = fold_rule::Block;
        problem.missing = missing_row_rule::FoldRefuses;
        problem.restrictions = exact;
        problem.constraints = r.lag_constraints;
        problem.ridge = s.ridge;
        std::vector<double> prior_rows, tightness;
        if (Ok())
            for (const restriction_row_type& prior : exact) {
                if (prior.weight == 0.0) continue;
                prior_rows.insert(prior_rows.end(), prior.row.v.begin(), prior.row.v.begin() + m);
                tightness.push_back(prior.weight);
            }
        problem.prior_rows = prior_rows;
        problem.prior_weights = tightness;
        problem.priors = prior_rule::TightnessOverResidualVariance;
        if (!tightness.empty()) CountRestrictionRows(r, problem.prior_df_less);
        problem.missing_limit = s.tolerated;
        problem.limit_counts_priors = true;
        problem.need_more_rows = true;
        problem.singular = singular_rule::GivensTest;  // at 1e-8
        problem.refine = refine_rule::Weighted;
        least_squares_solution solution = SolveLeastSquares(problem);
        triangle = std::move(solution.triangle);
        r.missing = solution.missing + solution.prior_missing;
        failure = solution.too_few_rows;
        solved = !solution.too_many_missing && !solution.too_few_rows;
        if (solved)
            std::copy(solution.coefficients.begin(), solution.coefficients.end(),
                      r.coefficients.v.begin());
    }
    if (solved && r.missing <= s.tolerated) ComputeResiduals(r);
}

// The AR coefficients from the regression residuals (in the residual series), which are
// then filtered in place into innovations.
void EstimateRho(equation_work_record& r, std::vector<double>& triangle, std::int32_t tolerated,
                 std::vector<double>* covariance, const nonlinear_settings& nl, notice_sink& sink) {
    const std::int32_t p = r.p;
    const std::int32_t m = p + 1;
    triangle.assign(static_cast<std::size_t>(TriangleSize(p)), 0.0);
    GivensClear(m, triangle.data());
    r.missing = 0;
    const std::int32_t end = r.last_period - r.retain;
    // Gathered, then folded as one block.
    std::vector<double> rows, weights;
    rows.reserve(static_cast<std::size_t>(std::max(end - r.first_period + 1, 0)) * m);
    for (std::int32_t t = r.first_period; t <= end; ++t) {
        const double w = Weight(r, t);
        if (IsMissing(w)) {
            ++r.missing;
            continue;
        }
        for (std::int32_t i = 0; i < p; ++i)
            rows.push_back(Residual(r, t - r.ar_lags[static_cast<std::size_t>(i)]));
        rows.push_back(Residual(r, t));
        weights.push_back(w);
    }
    r.missing += GivensIncludeRows(m, static_cast<std::int32_t>(weights.size()), rows.data(),
                                   weights.data(), triangle.data());
    if (r.missing > tolerated) return;
    SolveInto(p, triangle, &ArCoefficient(r, 0));
    double sum = 0.0;
    for (std::int32_t t = r.last_period; t >= r.first_period; --t) {
        double e = Residual(r, t);
        for (std::int32_t i = 0; i < p && !IsMissing(e); ++i) {
            const double lagged = Residual(r, t - r.ar_lags[static_cast<std::size_t>(i)]);
            e = IsMissing(lagged) ? NA : e - ArCoefficient(r, i) * lagged;
        }
        if (t <= end) {
            if (IsMissing(e))
                ++r.missing;
            else
                sum += e * e;
        }
        SetRecordValue(r.residuals, t, e);
    }
    r.rss = sum;
    if (covariance == nullptr && !nl.COEFFS && !nl.SHOWSSQ) return;
    // The AR coefficients' covariance, a single AR(1) coefficient inside the unit interval
    // with its asymptotic variance (1 - rho^2) / N.
    const std::int32_t periods = r.last_period - r.first_period + 1;
    std::vector<double> v = triangle;
    GivensCovariance(p, v.data(), sum / periods);
    const double rho = ArCoefficient(r, 0);
    if (p == 1 && r.ar_lags[0] == 1 && std::fabs(rho) <= 1.0) v[0] = (1.0 - rho * rho) / periods;
    if (nl.COEFFS) {
        sink.Message("ESTRHO");
        sink.EndLine();
        for (std::int32_t i = 0; i < p; ++i) {
            sink.Message("INDENT");
            sink.Text("AR_");
            sink.Integer(r.ar_lags[static_cast<std::size_t>(i)], -2);
            sink.Char(' ');
            const double b = ArCoefficient(r, i);
            sink.Exponent(b);
            sink.Text(" t= ");
            const double variance = v[static_cast<std::size_t>(PackedIndex(i + 1, i + 1) - 1)];
            if (variance > 0.0 && !IsMissing(variance) && !IsMissing(b))
                sink.Exponent(b / std::sqrt(variance));
            else
                sink.Char('M');
            sink.EndLine();
        }
    }
    if (nl.SHOWSSQ) {
        sink.Message("CURSSQ");
        sink.Exponent(sum);
        sink.EndLine();
    }
    if (covariance != nullptr) *covariance = std::move(v);
}

// The covariance of the L' linear coefficients from the transformed regression's triangle,
// scaled by its residual variance SSQ / (N - L' + e).
std::vector<double> LinearCovariance(const equation_work_record& r,
                                     const std::vector<double>& triangle) {
    const std::int32_t linear = r.n1 + r.n2;
    std::int32_t e = 0;
    CountRestrictionRows(r, e);
    const std::int32_t periods = r.last_period - r.first_period + 1;
    std::vector<double> covariance = triangle;
    const std::int32_t d = periods - linear + e;
    GivensCovariance(linear, covariance.data(), d > 0 ? r.rss / d : NA);
    return covariance;
}

// The covariance of the transformed equation laid into a triangle of all n = L' + p
// coefficients: the linear block, the AR block, nothing between them.
std::vector<double> TransformedCovariance(const equation_work_record& r,
                                          const std::vector<double>& linear_covariance,
                                          const std::vector<double>& ar_covariance) {
    const std::int32_t linear = r.n1 + r.n2;
    const std::int32_t n = linear + r.p;
    std::vector<double> out(static_cast<std::size_t>(TriangleSize(n)), 0.0);
    for (std::int32_t j = 1; j <= linear; ++j)
        for (std::int32_t i = 1; i <= j; ++i)
            out[static_cast<std::size_t>(PackedIndex(i, j) - 1)] =
                linear_covariance[static_cast<std::size_t>(PackedIndex(i, j) - 1)];
    for (std::int32_t j = 1; j <= r.p; ++j)
        for (std::int32_t i = 1; i <= j; ++i)
            out[static_cast<std::size_t>(PackedIndex(linear + i, linear + j) - 1)] =
                ar_covariance.empty()
                    ? 0.0
                    : ar_covariance[static_cast<std::size_t>(PackedIndex(i, j) - 1)];
    return out;
}

struct iteration_result {
    bool limit_reached = false;
    bool failure = false;
    bool missing_exceeded = false;
    bool pw_used = false;
    std::vector<double> covariance;  // with transformed statistics: of the last pass
};

iteration_result CochraneOrcutt(equation_work_record& r, std::vector<double>& triangle,
                                const transformed_settings& s, std::int32_t limit, double delrho,
                                bool transformed_statistics, const nonlinear_settings& nl,
                                notice_sink& sink) {
    iteration_result out;
    out.missing_exceeded = r.missing > s.tolerated;
    std::int32_t iteration = 0;
    bool stop = out.missing_exceeded;
    std::vector<double> rho_triangle;
    const bool trace = nl.TRACE;
    if (trace) sink.Message("COSTART");
    while (!stop) {
        ++iteration;
        if (trace) {
            sink.Message("MITER");
            sink.Integer(iteration, 3);
            sink.EndLine();
        }
        out.limit_reached = iteration > limit;
        if (!out.limit_reached) {
            std::vector<double> previous(static_cast<std::size_t>(r.p));
            for (std::int32_t i = 0; i < r.p; ++i)
                previous[static_cast<std::size_t>(i)] = ArCoefficient(r, i);
            StructuralResiduals(r);
            std::vector<double> ar_covariance;
            EstimateRho(r, rho_triangle, s.tolerated,
                        transformed_statistics ? &ar_covariance : nullptr, nl, sink);
            out.missing_exceeded = r.missing > s.tolerated;
            if (!out.missing_exceeded) {
                FitTransformedLeastSquares(r, out.failure, triangle, s, out.pw_used);
                out.missing_exceeded = r.missing > s.tolerated;
                if (transformed_statistics && !out.failure && !out.missing_exceeded)
                    out.covariance =
                        TransformedCovariance(r, LinearCovariance(r, triangle), ar_covariance);
            }
            stop = out.missing_exceeded || out.failure;
            if (!stop && BreakFlag.load() != 0) {
                sink.Message("COINTERR");
                BreakFlag.store(0);
                stop = true;
            }
            if (!stop) {
                bool converged = true;
                for (std::int32_t i = 0; i < r.p; ++i) {
                    const double change =
                        std::fabs(ArCoefficient(r, i) - previous[static_cast<std::size_t>(i)]);
                    if (!(change < delrho)) converged = false;
                }
                stop = converged;
            }
        } else {
            stop = true;
        }
    }
    if (trace) sink.Message("COEND");
    return out;
}

// Start values of the linear coefficients: least squares on the untransformed rows from
// the presample on (or the seasonal means without regressors); the AR coefficients 0.
void LinearStartValues(equation_work_record& r, std::vector<double>& triangle,
                       std::int32_t tolerated) {
    const std::int32_t linear = r.n1 + r.n2;
    r.missing = 0;
    const std::int32_t from = r.first_period - r.presample;
    const std::int32_t end = r.last_period - r.retain;
    if (linear > 0) {
        StartEquationTriangle(r, linear, linear, triangle);
        FoldLinearRows(r, triangle, from, end);
        if (r.missing <= tolerated) SolveInto(linear, triangle, r.coefficients.v.data());
    }
    if (r.missing <= tolerated) {
        StructuralResiduals(r);
        for (std::int32_t i = 0; i < r.p; ++i)
            ArCoefficient(r, i) = 0.0;
        ComputeResiduals(r);
    }
}

// ---- The grid --------------------------------------------------------------------------------

// Where each grid item stands: its row and the step count within a 3-column row.
struct grid_position {
    std::int32_t row = 1;
    std::int32_t step = 0;
};

double GridValue(const grid_item_type& item, const grid_position& at) {
    const series_type* matrix = item.matrix;
    if (matrix == nullptr) return NA;
    const double* v = matrix->values();
    if (matrix->columns == 1) return v[at.row - 1];
    return GridRowValue(v[(at.row - 1) * 3], v[(at.row - 1) * 3 + 2], at.step);
}

// The number of steps a (from, to, step) row takes: the values from + k * step for k = 0 ..
// that count, none above to. Counted rather than summed, and with a margin of a millionth of
// the step for the rounding of (to - from) / step, so that a row that reaches to in exact
// arithmetic keeps its last value.
std::int32_t GridSteps(const grid_item_type& item, std::int32_t row) {
    const double* v = item.matrix->values();
    return GridRowSteps(v[(row - 1) * 3], v[(row - 1) * 3 + 1], v[(row - 1) * 3 + 2]);
}

// Moves one item on; false when it leaves its last row.
bool AdvanceItem(const grid_item_type& item, grid_position& at) {
    const series_type* matrix = item.matrix;
    if (matrix == nullptr) return false;
    if (matrix->columns == 3 && at.step < GridSteps(item, at.row)) {
        ++at.step;
        return true;
    }
    if (at.row >= matrix->rows) return false;
    ++at.row;
    at.step = 0;
    return true;
}

}  // namespace

std::int32_t GridRowSteps(double from, double to, double step) {
    if (!(step > 0.0) || !(to >= from)) return 0;
    return static_cast<std::int32_t>(std::floor((to - from) / step + 1e-6));
}

double GridRowValue(double from, double step, std::int32_t k) {
    return from + k * step;
}

namespace {

// The odometer over the grid items, the last turning fastest; false when exhausted.
bool AdvanceGrid(equation_work_record& r, std::vector<grid_position>& positions) {
    for (std::int32_t i = r.g - 1; i >= 0; --i) {
        grid_item_type& item = r.grid_items[static_cast<std::size_t>(i)];
        grid_position& at = positions[static_cast<std::size_t>(i)];
        if (AdvanceItem(item, at)) {
            item.value = GridValue(item, at);
            return true;
        }
        at = grid_position{};
        item.value = GridValue(item, at);
    }
    return false;
}

// What the fit at one grid point came to.
enum class grid_point { rejected, failed, fitted };

// The point of the grid with the least sum of squares.
struct grid_best {
    bool found = false;
    bool stopped = false;  // an error ended the search (with stop_on_error)
    double rss = NA;
    parameter_vector_type coefficients;
    std::vector<double> values;  // the items' values there
};

// How a search over the grid runs: the trace keys around it, the label of an item in the
// COEFFS listing of each point, the fit of a point (the items hold the point's values), and
// what to keep of a new best point while the record is still at it.
struct grid_search {
    bool trace = false;
    const char* start_key = "GRDSTART";
    const char* end_key = "GRDEND";
    std::function<void(const grid_item_type&)> label;
    std::function<grid_point()> fit_point;
    std::function<void()> on_best;
    bool stop_on_error = false;
};

// Visits every point of the grid from the items' first values, the last item turning
// fastest, until a break (GSINTERR); keeps the best point's coefficients and values.
grid_best SearchGrid(equation_work_record& r, const grid_search& search, const fit_context& c) {
    grid_best best;
    best.values.assign(static_cast<std::size_t>(r.g), NA);
    if (search.trace) c.sink.Message(search.start_key);
    std::vector<grid_position> positions(static_cast<std::size_t>(r.g));
    bool finished = false;
    while (!finished) {
        if (search.trace) c.sink.Message("GRDITER");
        if (c.nl.COEFFS) {
            c.sink.Message("GRDVAL");
            c.sink.EndLine();
            for (const grid_item_type& item : r.grid_items) {
                c.sink.Message("INDENT");
                search.label(item);
                c.sink.Char('=');
                c.sink.Exponent(item.value);
                c.sink.EndLine();
            }
        }
        const grid_point point = search.fit_point();
        if (point == grid_point::rejected) {
            if (search.trace) c.sink.Message("GRDREJ");
        } else if (point == grid_point::failed) {
            if (search.trace) c.sink.Message("GSFAIL");
        } else if (c.nl.SHOWSSQ) {
            c.sink.Message("GSSSQ");
            c.sink.Exponent(r.rss);
            c.sink.EndLine();
        }
        if (point == grid_point::fitted && (!best.found || r.rss < best.rss)) {
            if (search.on_best) search.on_best();
            best.found = true;
            best.rss = r.rss;
            best.coefficients = r.coefficients;
            for (std::int32_t i = 0; i < r.g; ++i)
                best.values[static_cast<std::size_t>(i)] =
                    r.grid_items[static_cast<std::size_t>(i)].value;
        }
        if (search.stop_on_error && !Ok()) {
            best.stopped = true;
            return best;
        }
        // The step to the next point: a break stops the search.
        finished = true;
        if (BreakFlag.load() != 0)
            c.sink.Message("GSINTERR");
        else
            finished = !AdvanceGrid(r, positions);
        if (search.trace) c.sink.Message("GRDITEND");
    }
    BreakFlag.store(0);
    if (search.trace) c.sink.Message(search.end_key);
    return best;
}

// The covariance of an expression fit from the rows at the final coefficients; the elements
// hold the estimates, and the record leaves with the term's held coefficient first.
void FinishExpressionFit(fit_data_type& data, equation_work_record& r,
                         const expression_fit_type& fit, fit_outcome& out, const fit_context& c) {
    ExpressionResiduals(r, fit);
    const std::int32_t m = r.m;
    data.triangle.assign(static_cast<std::size_t>(TriangleSize(m)), 0.0);
    GivensClear(m + 1, data.triangle.data());
    r.missing = 0;
    ExpressionJacobianRows(r, fit, data.triangle, c.nl, c.sink);
    for (std::int32_t i = 0; i < m; ++i)
        WriteElement(fit.coefficients[static_cast<std::size_t>(i)],
                     r.coefficients.v[static_cast<std::size_t>(fit.first + i)]);
    for (std::int32_t i = MatrixLimit - 1; i > 0; --i)
        r.coefficients.v[static_cast<std::size_t>(i)] =
            r.coefficients.v[static_cast<std::size_t>(i - 1)];
    r.coefficients.v[0] = 1.0;
    r.n1 = 1;
    SetCoefficientLayout(r);
    const std::int32_t d = r.last_period - r.first_period + 1 - r.k - r.retain - r.missing;
    double rss = NA;
    GivensResidualSS(m, d, rss, data.triangle.data(), out.df);
}

// The equation's only right-hand term is an expression with coefficients inside it: the
// term's own coefficient is held at 1 and Marquardt's method moves the matrix elements. The
// record leaves with the held coefficient first, the triangle with the rows of the others.
void FitExpression(fit_data_type& data, equation_work_record& r,
                   const fit_estimate_request& request, fit_outcome& out, const fit_context& c) {
    expression_fit_type fit;
    fit.code = request.expression;
    if (!LocateExpressionCoefficients(fit.code, request.elements, fit.coefficients) ||
        static_cast<std::int32_t>(fit.coefficients.size()) != r.m) {
        c.sink.Error("BADMREF");
        return;
    }
    if (request.start_values_given)
        for (std::int32_t i = 0; i + 1 < MatrixLimit; ++i)
            r.coefficients.v[static_cast<std::size_t>(i)] =
                r.coefficients.v[static_cast<std::size_t>(i + 1)];
    r.n1 = 0;
    SetCoefficientLayout(r);
    fit.first = r.expression_start - 1;
    for (std::int32_t i = 0; i < r.m; ++i)
        r.coefficients.v[static_cast<std::size_t>(fit.first + i)] =
            ReadElement(fit.coefficients[static_cast<std::size_t>(i)]);
    const std::int32_t tolerated = ToleratedMissing(c.fit);
    if (RunMarquardt(r, ExpressionFitModel(fit, c.nl, c.sink), data.triangle, tolerated, out, c))
        FinishExpressionFit(data, r, fit, out, c);
}

marquardt_model MovingAverageModel(const fit_context& c) {
    marquardt_model model;
    model.residuals = [](equation_work_record& x) { ComputeResiduals(x); };
    model.fold_rows = [&c](equation_work_record& x, std::vector<double>& rows) {
        BuildJacobianRows(x, rows, false, c.nl, c.sink);
    };
    return model;
}

// Moving-average terms: Marquardt's method on the innovations, from the ARMA start values
// (or the coefficients given), the rows of derivatives by the MA recursions.
void FitMovingAverage(fit_data_type& data, equation_work_record& r,
                      const fit_estimate_request& request, fit_outcome& out, const fit_context& c) {
    const std::int32_t tolerated = ToleratedMissing(c.fit);
    r.ma_presample = LargestMaLag(r);
    SetCoefficientLayout(r);
    std::vector<double>& triangle = data.triangle;
    if (!request.start_values_given) {
        bool failed = false;
        ArmaStartValues(r, triangle, tolerated, failed, c.sink);
        if (failed) {
            c.sink.Error("MAFAIL");
            return;
        }
        if (r.missing > c.fit.TOLERATE) {
            ReportTooManyMissing(c.sink, r.missing);
            return;
        }
    }
    ReportBackcastCount(r, c.sink);
    if (!RunMarquardt(r, MovingAverageModel(c), triangle, tolerated, out, c)) return;
    BuildJacobianRows(r, triangle, false, c.nl, c.sink);
    const std::int32_t d = r.last_period - r.first_period + 1 - r.k - r.retain - r.missing;
    double rss = NA;
    GivensResidualSS(r.k, d, rss, triangle.data(), out.df);
    ComputeResiduals(r);
}

// The matrix elements of expression terms beside other terms, each found in the first term
// whose code reads it, and the terms that read any. BADMREF unless all m are found.
bool LocateTermCoefficients(const fit_estimate_request& request, std::int32_t m,
                            coefficient_terms_type& fit, notice_sink& sink) {
    for (const coefficient_element_type& element : request.elements) {
        bool found = false;
        for (std::size_t i = 0; i < request.term_codes.size() && !found; ++i) {
            std::vector<expression_coefficient_type> one;
            if (LocateExpressionCoefficients(request.term_codes[i], {element}, one)) {
                fit.coefficients.push_back(one.front());
                found = true;
            }
        }
        if (!found) {
            sink.Error("BADMREF");
            return false;
        }
    }
    for (std::size_t i = 0; i < request.term_codes.size(); ++i) {
        std::vector<expression_coefficient_type> any;
        bool reads = false;
        for (const coefficient_element_type& element : request.elements)
            reads = reads || LocateExpressionCoefficients(request.term_codes[i], {element}, any);
        if (reads && i < request.term_series.size())
            fit.terms.push_back({request.term_codes[i], request.term_series[i]});
    }
    if (static_cast<std::int32_t>(fit.coefficients.size()) != m) {
        sink.Error("BADMREF");
        return false;
    }
    return true;
}

// The covariance of expression terms beside other terms from the rows at the final
// coefficients; the elements hold the estimates.
void FinishCoefficientTerms(fit_data_type& data, equation_work_record& r,
                            const coefficient_terms_type& fit, fit_outcome& out,
                            const fit_context& c) {
    std::vector<double>& triangle = data.triangle;
    CoefficientTermRows(r, fit, triangle, c.nl, c.sink);
    for (std::int32_t i = 0; i < r.m; ++i)
        WriteElement(fit.coefficients[static_cast<std::size_t>(i)],
                     r.coefficients.v[static_cast<std::size_t>(fit.first + i)]);
    const std::int32_t d = r.last_period - r.first_period + 1 - r.k - r.retain - r.missing;
    double rss = NA;
    GivensResidualSS(r.k, d, rss, triangle.data(), out.df);
    ComputeResiduals(r);
}

// Coefficients inside expression terms beside other terms: Marquardt's method over the
// linear coefficients and the matrix elements, the terms evaluated again at every move.
void FitCoefficientTerms(fit_data_type& data, equation_work_record& r,
                         const fit_estimate_request& request, fit_outcome& out,
                         const fit_context& c) {
    coefficient_terms_type fit;
    if (!LocateTermCoefficients(request, r.m, fit, c.sink)) return;
    SetCoefficientLayout(r);
    fit.first = r.expression_start - 1;
    for (std::int32_t i = 0; i < r.m; ++i)
        r.coefficients.v[static_cast<std::size_t>(fit.first + i)] =
            ReadElement(fit.coefficients[static_cast<std::size_t>(i)]);
    const std::int32_t tolerated = ToleratedMissing(c.fit);
    std::vector<double>& triangle = data.triangle;
    RefreshCoefficientTerms(r, fit);
    if (!request.start_values_given) {
        bool failed = false;
        ArmaStartValues(r, triangle, tolerated, failed, c.sink);
        if (r.missing > c.fit.TOLERATE) {
            ReportTooManyMissing(c.sink, r.missing);
            return;
        }
    }
    if (RunMarquardt(r, CoefficientTermsModel(fit, c.nl, c.sink), triangle, tolerated, out, c))
        FinishCoefficientTerms(data, r, fit, out, c);
}

// A grid over expression coefficients: the whole expression block (the expression alone or
// the terms that read the elements), which grid item holds each element, and the point's
// layout of the free elements with their start values.
struct expression_grid {
    bool expression_only = false;
    std::int32_t full_m = 0;
    expression_fit_type whole_expression;
    coefficient_terms_type whole_terms;
    std::vector<std::int32_t> held;  // held[i]: the grid item that holds element i, or -1
    expression_fit_type point_expression;
    coefficient_terms_type point_terms;
    std::vector<double> starts;
    std::int32_t first = 0;  // the point's expression block, 0-based
    std::int32_t linear = 0;

    const std::vector<expression_coefficient_type>& All() const {
        return expression_only ? whole_expression.coefficients : whole_terms.coefficients;
    }
};

// Finds the elements of the whole block and parts the held from the free; false when an
// element cannot be found (BADMREF, told).
bool LocateGridElements(const fit_estimate_request& request, const equation_work_record& r,
                        expression_grid& g, const fit_context& c) {
    g.expression_only = r.n1 == 1 && r.n2 == 0 && request.expression != nullptr;
    g.full_m = r.m;
    if (g.expression_only) {
        g.whole_expression.code = request.expression;
        if (!LocateExpressionCoefficients(request.expression, request.elements,
                                          g.whole_expression.coefficients) ||
            static_cast<std::int32_t>(g.whole_expression.coefficients.size()) != g.full_m) {
            c.sink.Error("BADMREF");
            return false;
        }
    } else if (!LocateTermCoefficients(request, g.full_m, g.whole_terms, c.sink)) {
        return false;
    }
    const std::vector<expression_coefficient_type>& all = g.All();
    g.held.assign(all.size(), -1);
    for (std::int32_t gi = 0; gi < r.g; ++gi) {
        const grid_item_type& item = r.grid_items[static_cast<std::size_t>(gi)];
        if (item.index >= 1 && item.index <= g.full_m)
            g.held[static_cast<std::size_t>(item.index - 1)] = gi;
    }
    g.point_expression.code = request.expression;
    g.point_terms.terms = g.whole_terms.terms;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (g.held[i] < 0) {
            g.point_expression.coefficients.push_back(all[i]);
            g.point_terms.coefficients.push_back(all[i]);
            g.starts.push_back(ReadElement(all[i]));
        }
    return true;
}

// Fits one point of the grid: the held elements at their grid values, the free ones from
// their start values.
grid_point FitExpressionGridPoint(equation_work_record& r, expression_grid& g, fit_outcome& out,
                                  std::vector<double>& triangle, const fit_context& c) {
    const fit_settings& o = c.fit;
    const std::int32_t tolerated = ToleratedMissing(o);
    const std::vector<expression_coefficient_type>& all = g.All();
    for (std::size_t j = 0; j < g.starts.size(); ++j) {
        r.coefficients.v[static_cast<std::size_t>(g.first) + j] = g.starts[j];
        WriteElement(g.point_terms.coefficients[j], g.starts[j]);
    }
    for (std::size_t i = 0; i < all.size(); ++i)
        if (g.held[i] >= 0)
            WriteElement(all[i], r.grid_items[static_cast<std::size_t>(g.held[i])].value);
    bool point_failed = false;
    bool limit = false;
    // Marquardt's method over the point's coefficients inside expressions.
    const auto search = [&](const marquardt_model& model) {
        out.method = FitMethod::GridMarquardt;
        const marquardt_outcome m =
            MarquardtFit(r, model, c.nl, o.LIMIT, tolerated, triangle, c.sink);
        limit = m.limit_reached;
        point_failed = m.failed;
    };
    if (g.expression_only) {
        if (r.m > 0) {
            search(ExpressionFitModel(g.point_expression, c.nl, c.sink));
        } else {
            out.method = FitMethod::Grid;
            ExpressionResiduals(r, g.point_expression);
        }
    } else {
        RefreshCoefficientTerms(r, g.point_terms);
        bool start_failed = false;
        ArmaStartValues(r, triangle, tolerated, start_failed, c.sink);
        // The start values leave the residuals of the point's linear fit, not their sum.
        if (!start_failed && r.missing <= o.TOLERATE) ComputeResiduals(r);
        point_failed = start_failed || r.missing > o.TOLERATE || IsMissing(r.rss);
        if (!point_failed && r.m > 0) {
            search(CoefficientTermsModel(g.point_terms, c.nl, c.sink));
        } else if (!point_failed) {
            out.method = g.linear > 0 ? FitMethod::GridStartValues : FitMethod::Grid;
        }
    }
    point_failed = point_failed || !Ok() || r.missing > o.TOLERATE || IsMissing(r.rss);
    if (!point_failed && limit) c.sink.Message("ELIMIT");
    return point_failed ? grid_point::failed : grid_point::fitted;
}

// Back in the full layout: without a best point the free elements get their start values
// again (GRIDFAIL); with one, the grid values are merged into the expression block and the
// covariance formed over all the coefficients.
void FinishExpressionGrid(fit_data_type& data, equation_work_record& r, expression_grid& g,
                          const grid_best& best, fit_outcome& out, const fit_context& c) {
    const std::vector<expression_coefficient_type>& all = g.All();
    r.m = g.full_m;
    SetCoefficientLayout(r);
    if (!best.found) {
        for (std::size_t j = 0, i = 0; i < all.size(); ++i)
            if (g.held[i] < 0) WriteElement(all[i], g.starts[j++]);
        if (g.expression_only) r.n1 = 1;
        SetCoefficientLayout(r);
        r.g = 0;
        r.rss = NA;
        c.sink.Error("GRIDFAIL");
        return;
    }
    r.coefficients = parameter_vector_type{};
    std::copy(best.coefficients.v.begin(), best.coefficients.v.begin() + g.linear,
              r.coefficients.v.begin());
    for (std::size_t j = 0, i = 0; i < all.size(); ++i) {
        const double value = g.held[i] >= 0
                                 ? best.values[static_cast<std::size_t>(g.held[i])]
                                 : best.coefficients.v[static_cast<std::size_t>(g.first) + j++];
        r.coefficients.v[static_cast<std::size_t>(r.expression_start - 1) + i] = value;
        WriteElement(all[i], value);
    }
    r.g = 0;
    if (g.expression_only) {
        g.whole_expression.first = r.expression_start - 1;
        FinishExpressionFit(data, r, g.whole_expression, out, c);
    } else {
        g.whole_terms.first = r.expression_start - 1;
        RefreshCoefficientTerms(r, g.whole_terms);
        FinishCoefficientTerms(data, r, g.whole_terms, out, c);
    }
    if (Ok() && r.missing > c.fit.TOLERATE) ReportTooManyMissing(c.sink, r.missing);
}

// A grid over coefficients inside expressions, in an equation without AR or MA lags: at each
// point the held elements take their grid values, the free ones start again from the values
// their matrices held, and Marquardt's method fits the free coefficients (code 14); with every
// element held the linear coefficients are their least-squares start values (code 18), or
// nothing is free (code 13). The best point's coefficients are merged back into the full
// expression block and the covariance formed over all of them, as for the other grids.
void GridOverExpressionCoefficients(fit_data_type& data, equation_work_record& r,
                                    const fit_estimate_request& request, fit_outcome& out,
                                    const fit_context& c) {
    expression_grid g;
    if (!LocateGridElements(request, r, g, c)) return;
    // The point's layout: the free elements alone in the expression block (and, for the
    // expression alone, no linear coefficient: the term's own is held at 1).
    r.m = static_cast<std::int32_t>(g.starts.size());
    if (g.expression_only) r.n1 = 0;
    SetCoefficientLayout(r);
    g.first = r.expression_start - 1;
    g.point_expression.first = g.first;
    g.point_terms.first = g.first;
    g.linear = r.n1 + r.n2;
    for (grid_item_type& item : r.grid_items)
        item.value = GridValue(item, grid_position{});
    grid_search search;
    search.trace = c.fit.TRACE || c.nl.TRACE;
    search.stop_on_error = true;
    search.label = [&](const grid_item_type& item) {
        const coefficient_element_type& element =
            request.elements[static_cast<std::size_t>(item.index - 1)];
        c.sink.Text(TrimRightName(element.matrix));
        c.sink.Char('[');
        c.sink.Integer(element.row, 0);
        c.sink.Char(',');
        c.sink.Integer(element.column, 0);
        c.sink.Char(']');
    };
    search.fit_point = [&] { return FitExpressionGridPoint(r, g, out, data.triangle, c); };
    const grid_best best = SearchGrid(r, search, c);
    if (best.stopped) return;
    FinishExpressionGrid(data, r, g, best, out, c);
}

// What the AR fits and the AR and MA grid share: the least-squares settings of a transformed
// step, the collinearity tolerance, and what the fit ended with.
struct autoregressive_fit {
    transformed_settings s;
    double tolerance = 1.0;
    bool priors = false;
    bool failure = false;
    bool limit_reached = false;
    bool missing_exceeded = false;
    std::vector<double> placed_covariance;  // the transformed regression's, when placed
};

// The Cochrane-Orcutt iteration from start values (least squares on the untransformed rows,
// or the coefficients given); false when the start left too many rows out, told.
bool IterateAutoregressive(fit_data_type& data, equation_work_record& r,
                           const fit_estimate_request& request, fit_outcome& out,
                           autoregressive_fit& ar, const fit_context& c) {
    const fit_settings& o = c.fit;
    const nonlinear_settings& nl = c.nl;
    notice_sink& sink = c.sink;
    std::vector<double>& triangle = data.triangle;
    const std::int32_t tolerated = ar.s.tolerated;
    if (!request.start_values_given) {
        LinearStartValues(r, triangle, tolerated);
        if (r.missing > o.TOLERATE) {
            ReportTooManyMissing(sink, r.missing);
            return false;
        }
    } else {
        ComputeResiduals(r);
    }
    const bool transformed = nl.TRANSTAT && !request.dependent_lagged;
    iteration_result it =
        CochraneOrcutt(r, triangle, ar.s, o.LIMIT, o.DELRHO, transformed, nl, sink);
    if (transformed && !it.covariance.empty()) {
        ar.placed_covariance = std::move(it.covariance);
        out.covariance_placed = true;
    }
    ar.failure = it.failure;
    ar.limit_reached = it.limit_reached;
    ar.missing_exceeded = it.missing_exceeded;
    if (request.ridge > 0.0)
        out.method = it.pw_used ? FitMethod::RidgePraisWinsten : FitMethod::RidgeCochraneOrcutt;
    else if (ar.priors)
        out.method = it.pw_used ? FitMethod::PriorPraisWinsten : FitMethod::PriorCochraneOrcutt;
    else
        out.method = it.pw_used ? FitMethod::PraisWinsten : FitMethod::CochraneOrcutt;
    return true;
}

// Fits one point of the AR and MA grid, the held items at the point's values: Marquardt's
// method with MA terms, the Cochrane-Orcutt iteration with active AR lags, else the
// transformed least squares; a point outside the stationary region is rejected.
grid_point FitArmaGridPoint(equation_work_record& r, const fit_estimate_request& request,
                            fit_outcome& out, const autoregressive_fit& ar, bool ma_on_grid,
                            std::vector<double>& triangle, const fit_context& c) {
    const fit_settings& o = c.fit;
    const nonlinear_settings& nl = c.nl;
    notice_sink& sink = c.sink;
    const std::int32_t tolerated = ar.s.tolerated;
    if (!StationarityCheck(r, false, ar.tolerance)) return grid_point::rejected;
    bool point_failed = false;
    if (!request.start_values_given) {
        bool start_failed = false;
        ArmaStartValues(r, triangle, tolerated, start_failed, sink);
        point_failed = start_failed || r.missing > o.TOLERATE ||
                       (IsMissing(r.rss) && (r.p > 0 || r.q > 0 || ma_on_grid));
    }
    bool pw_used = false;
    if (!point_failed && (r.q > 0 || (ma_on_grid && r.k > 0))) {
        out.method = FitMethod::GridMarquardt;
        const marquardt_outcome m =
            MarquardtFit(r, MovingAverageModel(c), nl, o.LIMIT, tolerated, triangle, sink);
        point_failed = m.failed;
        if (!m.failed && m.limit_reached) sink.Message("ELIMIT");
    } else if (!point_failed && r.p > 0) {
        const iteration_result it =
            CochraneOrcutt(r, triangle, ar.s, o.LIMIT, o.DELRHO, false, nl, sink);
        point_failed = it.limit_reached || it.failure || it.missing_exceeded;
        pw_used = it.pw_used;
        out.method = request.ridge > 0.0
                         ? (pw_used ? FitMethod::GridRidgeCochraneOrcuttPraisWinsten
                                    : FitMethod::GridRidgeCochraneOrcutt)
                         : (pw_used ? FitMethod::GridPraisWinsten : FitMethod::GridCochraneOrcutt);
    } else if (!point_failed && r.n1 + r.n2 > 0) {
        bool fail = false;
        FitTransformedLeastSquares(r, fail, triangle, ar.s, pw_used);
        point_failed = fail || r.missing > o.TOLERATE;
        if (request.ridge > 0.0)
            out.method = pw_used ? FitMethod::GridRidgeTransformedPraisWinsten
                                 : FitMethod::GridRidgeTransformed;
        else if (ar.priors)
            out.method = pw_used ? FitMethod::GridPriorTransformedPraisWinsten
                                 : FitMethod::GridPriorTransformed;
        else
            out.method =
                pw_used ? FitMethod::GridTransformedPraisWinsten : FitMethod::GridTransformed;
    } else if (!point_failed) {
        ComputeResiduals(r);
        out.method = FitMethod::GridAllLags;
    }
    return point_failed ? grid_point::failed : grid_point::fitted;
}

// Places the coefficients of one block (AR or MA, count of them from place to, 0-based) in
// the full layout: an item on the grid takes the best point's grid value, the others the best
// point's estimates in order from place from.
void MergeGridValues(equation_work_record& r, const grid_best& best, std::uint8_t kind,
                     std::int32_t count, std::int32_t from, std::int32_t to) {
    std::int32_t next = from;
    for (std::int32_t i = 0; i < count; ++i) {
        double value = NA;
        bool on_grid = false;
        for (std::int32_t gi = 0; gi < r.g; ++gi)
            if (r.grid_items[static_cast<std::size_t>(gi)].kind == kind &&
                r.grid_items[static_cast<std::size_t>(gi)].index == i + 1) {
                value = best.values[static_cast<std::size_t>(gi)];
                on_grid = true;
            }
        if (!on_grid) value = best.coefficients.v[static_cast<std::size_t>(next++)];
        r.coefficients.v[static_cast<std::size_t>(to + i)] = value;
    }
}

// The grid over AR and MA items: each point fits the active lags with the held ones at their
// grid values, and the best point's values are merged back into the full layout. False when
// the search cannot be made or finds no point, told.
bool SearchAutoregressiveGrid(fit_data_type& data, equation_work_record& r,
                              const fit_estimate_request& request, fit_outcome& out,
                              autoregressive_fit& ar, const fit_context& c) {
    const fit_settings& o = c.fit;
    const nonlinear_settings& nl = c.nl;
    notice_sink& sink = c.sink;
    std::vector<double>& triangle = data.triangle;
    // The grid: the AR and MA items held out of the active lists.
    auto held = [&](std::uint8_t kind, std::size_t i) {
        for (const grid_item_type& item : r.grid_items)
            if (item.kind == kind && item.index == static_cast<std::int32_t>(i) + 1) return true;
        return false;
    };
    std::vector<std::uint8_t> active, active_ma;
    for (std::size_t i = 0; i < r.ar_lags.size(); ++i)
        if (!held(1, i)) active.push_back(r.ar_lags[i]);
    for (std::size_t i = 0; i < r.ma_lags.size(); ++i)
        if (!held(3, i)) active_ma.push_back(r.ma_lags[i]);
    for (const grid_item_type& item : r.grid_items)
        if (item.kind == 2) {
            sink.Error("SORRY");
            return false;
        }
    if (!r.full_ma_lags)
        r.full_ma_lags = std::make_unique<std::array<std::uint8_t, LagListLength>>();
    r.full_ma_lags->fill(0);
    std::copy(r.ma_lags.begin(), r.ma_lags.end(), r.full_ma_lags->begin());
    r.ma_presample = LargestMaLag(r);
    const std::vector<std::uint8_t> full = r.ar_lags;
    const std::vector<std::uint8_t> full_ma = r.ma_lags;
    const bool ma_on_grid = full_ma.size() != active_ma.size();
    r.ar_lags = active;
    r.p = static_cast<std::int32_t>(active.size());
    r.ma_lags = active_ma;
    r.q = static_cast<std::int32_t>(active_ma.size());
    SetCoefficientLayout(r);
    if (!full_ma.empty()) ReportBackcastCount(r, sink);
    const bool pure_ar = r.p == 0 && full_ma.empty();
    // The statistics of the best transformed regression: for a search over AR(1) alone.
    const bool transformed =
        nl.TRANSTAT && pure_ar && !request.dependent_lagged && full.size() == 1 && full[0] == 1;
    std::vector<double> best_covariance;
    for (std::int32_t i = 0; i < r.g; ++i)
        r.grid_items[static_cast<std::size_t>(i)].value =
            GridValue(r.grid_items[static_cast<std::size_t>(i)], grid_position{});
    grid_search search;
    search.trace = o.TRACE || nl.TRACE;
    search.start_key = pure_ar ? "HLSTART" : "GRDSTART";
    search.end_key = pure_ar ? "HLEND" : "GRDEND";
    search.label = [&](const grid_item_type& item) {
        sink.Text(item.kind == 3 ? "MA_" : "AR_");
        sink.Integer(item.kind == 3 ? GridMaLag(r, item) : GridLag(r, item), 0);
    };
    search.fit_point = [&] {
        return FitArmaGridPoint(r, request, out, ar, ma_on_grid, triangle, c);
    };
    if (transformed) search.on_best = [&] { best_covariance = LinearCovariance(r, triangle); };
    const grid_best best = SearchGrid(r, search, c);
    // The grid values go back into the AR and MA blocks of the full layout.
    const std::int32_t linear = r.n1 + r.n2;
    const std::int32_t active_ar = r.p;
    r.ar_lags = full;
    r.p = static_cast<std::int32_t>(full.size());
    r.ma_lags = full_ma;
    r.q = static_cast<std::int32_t>(full_ma.size());
    SetCoefficientLayout(r);
    if (!best.found) {
        r.g = 0;
        r.rss = NA;
        sink.Error("GRIDFAIL");
        return false;
    }
    r.coefficients = parameter_vector_type{};
    std::copy(best.coefficients.v.begin(), best.coefficients.v.begin() + linear,
              r.coefficients.v.begin());
    MergeGridValues(r, best, 1, r.p, linear, r.ar_start - 1);
    MergeGridValues(r, best, 3, r.q, linear + active_ar, r.ma_start - 1);
    r.g = 0;
    ComputeResiduals(r);
    if (transformed && !best_covariance.empty()) {
        const double rho = ArCoefficient(r, 0);
        const std::int32_t periods = r.last_period - r.first_period + 1 - r.retain;
        ar.placed_covariance = TransformedCovariance(
            r, best_covariance, std::vector<double>{(1.0 - rho * rho) / periods});
        out.covariance_placed = true;
    }
    return true;
}

// Ends an AR or grid fit: the failures told, then the covariance of all coefficients, the
// transformed regression's where it was placed.
void FinishAutoregressiveFit(equation_work_record& r, fit_outcome& out, autoregressive_fit& ar,
                             std::vector<double>& triangle, const fit_context& c) {
    const fit_settings& o = c.fit;
    const nonlinear_settings& nl = c.nl;
    notice_sink& sink = c.sink;
    if (!Ok()) return;
    if (ar.failure) {
        sink.Error("ERRMISS");
        return;
    }
    if (ar.missing_exceeded || r.missing > o.TOLERATE) {
        ReportTooManyMissing(sink, r.missing);
        return;
    }
    if (ar.limit_reached) {
        sink.Message("ELIMIT");
    }
    // The covariance of all coefficients from the rows of derivatives at the solution.
    const std::int32_t n = r.n1 + r.n2 + r.p + r.q;
    r.k = n;
    if (out.covariance_placed) {
        triangle = std::move(ar.placed_covariance);
        out.df = r.last_period - r.first_period + 1 - n - r.retain - r.missing;
        return;
    }
    BuildJacobianRows(r, triangle, false, nl, sink);
    const std::int32_t d = r.last_period - r.first_period + 1 - n - r.retain - r.missing;
    double rss = NA;
    GivensResidualSS(n, d, rss, triangle.data(), out.df);
    ComputeResiduals(r);
}

// The estimators' choice and the AR fits themselves; see EstimateFitCoefficients.
void EstimateCoefficients(fit_data_type& data, equation_work_record& r,
                          const fit_estimate_request& request, fit_outcome& out,
                          const fit_context& c) {
    const fit_settings& o = c.fit;
    const nonlinear_settings& nl = c.nl;
    notice_sink& sink = c.sink;
    std::vector<double>& triangle = data.triangle;
    const std::int32_t tolerated = ToleratedMissing(o);
    SetCoefficientLayout(r);
    const std::int32_t n = r.k + r.g;
    if (r.last_period - r.first_period + 1 - n - r.retain < 0) {
        sink.Error("DFREEDOM");
        return;
    }
    if (r.g == 0 && r.m > 0 && (r.q > 0 || r.p > 0)) {
        sink.Error("ARMANLIN");
        return;
    }
    if (r.g == 0 && r.q == 0 && r.m > 0 && r.n1 == 1 && r.n2 == 0 &&
        request.expression != nullptr) {
        FitExpression(data, r, request, out, c);
        return;
    }
    if (r.g == 0 && r.q > 0) {
        FitMovingAverage(data, r, request, out, c);
        return;
    }
    if (r.g == 0 && r.m > 0) {
        FitCoefficientTerms(data, r, request, out, c);
        return;
    }
    if (r.m > 0) {
        // A grid over coefficients inside expressions is searched in an equation without AR
        // or MA lags; with them, or with AR or MA items beside expression coefficients, the
        // rows would need the derivatives through the ARMA recursions.
        bool expression_items_only = r.p == 0 && r.q == 0;
        for (const grid_item_type& item : r.grid_items)
            expression_items_only = expression_items_only && item.kind == 2;
        if (!expression_items_only) {
            sink.Error("SORRY");
            return;
        }
        GridOverExpressionCoefficients(data, r, request, out, c);
        return;
    }
    if (!r.full_ar_lags)
        r.full_ar_lags = std::make_unique<std::array<std::uint8_t, LagListLength>>();
    r.full_ar_lags->fill(0);
    std::copy(r.ar_lags.begin(), r.ar_lags.end(), r.full_ar_lags->begin());
    r.full_p = r.p;
    r.full_q = r.q;
    autoregressive_fit ar;
    for (std::int32_t i = 0; i < o.ACCURACY; ++i)
        ar.tolerance /= 10.0;
    for (const restriction_row_type& prior : r.restrictions)
        ar.priors = ar.priors || prior.weight != 0.0;
    ar.s.ridge = request.ridge;
    ar.s.pw = nl.PW;
    ar.s.tolerated = tolerated;
    const bool fitted = r.g == 0 ? IterateAutoregressive(data, r, request, out, ar, c)
                                 : SearchAutoregressiveGrid(data, r, request, out, ar, c);
    if (!fitted) return;
    FinishAutoregressiveFit(r, out, ar, triangle, c);
}

}  // namespace

fit_outcome EstimateFitCoefficients(fit_data_type& data, equation_work_record& record,
                                    const fit_estimate_request& request,
                                    const fit_settings& settings, const nonlinear_settings& nl,
                                    notice_sink& sink) {
    fit_outcome out;
    EstimateCoefficients(data, record, request, out, fit_context{settings, nl, sink});
    out.ok = Ok();
    out.missing = record.missing;
    return out;
}

cochrane_orcutt_outcome FitAutoregressiveErrors(equation_work_record& record,
                                                std::vector<double>& triangle, double ridge,
                                                std::int32_t tolerated,
                                                const fit_settings& settings,
                                                const nonlinear_settings& nl, notice_sink& sink) {
    transformed_settings s;
    s.ridge = ridge;
    s.pw = nl.PW;
    s.tolerated = tolerated;
    const iteration_result it =
        CochraneOrcutt(record, triangle, s, settings.LIMIT, settings.DELRHO, false, nl, sink);
    return {it.limit_reached, it.failure, it.missing_exceeded};
}

}  // namespace quorin
