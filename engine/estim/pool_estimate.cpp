// Pooled least squares and the pooled autoregressive iteration: see pool_estimate.h.
#include "estim/pool_estimate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "estim/equation_record.h"
#include "estim/estimation_notices.h"
#include "estim/fit_options.h"
#include "estim/least_squares.h"
#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/machine.h"
#include "kernel/missing_values.h"
#include "kernel/number_text.h"
#include "kernel/series_pool.h"

namespace quorin {

namespace {

// AllRows returns nothing when it raises an error, so IteratePooledAr and EstimatePool call this
// straight after it and stop before using coefficients that were not set.
bool Ok() {
    return CommandStatus == 1;
}

// Entries in a packed triangle of the given order: order 4 takes 4 + 3 + 2 + 1 = 10. Callers add
// one to the number of coefficients to make room for the dependent or residual column.
std::int32_t Triangle(std::int32_t order) {
    return order * (order + 1) / 2;
}

// A NaN that came out of a calculation counts as missing too, so that it drops its row instead of
// spreading through the sums.
bool Missing(double x) {
    return IsMissing(x) || std::isnan(x);
}

// Numbered values, one a line: number width 3, ". ", the value in exponent form.
void ListValues(const std::vector<double>& values, std::size_t count, notice_sink& notices) {
    // A count larger than the vector is cut to its size, so callers may pass pool.p without a
    // test.
    for (std::size_t i = 0; i < count && i < values.size(); ++i) {
        notices.Message("INDENT");
        notices.Integer(static_cast<std::int64_t>(i + 1), 3);
        notices.Text(". ");
        std::string text;
        bool ok = false;
        FormatRealExponent(12, text, ok, values[i]);
        // A value that cannot be formatted shows as twelve asterisks, the width asked of the
        // formatter.
        notices.Text(ok ? text : std::string(12, '*'));
        notices.EndLine();
    }
}

// Here k is the place in ar_lag_list, not the lag itself: with lags 1 and 4, k = 1 gives the
// coefficient of lag 4. Item numbers count from one and section.index from zero, hence the
// subtraction. A cross-section without an AR block gets 0, which turns the AR transformation into
// no change.
double ArCoefficient(const pool_type& pool, const pool_section& section, std::size_t k) {
    const std::int32_t start = section.index[static_cast<std::size_t>(ArItem(pool) - 1)];
    if (start < 0) return 0.0;
    return pool.coefficients[static_cast<std::size_t>(start) + k];
}

// x(t - lag), less the AR part when transformed; NA when a value is missing.
double Lagged(const pool_type& pool, const pool_section& section, const series_type* series,
              std::int32_t t, std::int32_t lag, bool transformed) {
    // With one AR lag and rho 0.5, x(t) = 10 and x(t-1) = 8 give 10 - 0.5 * 8 = 6.
    double value = PoolValue(series, t - lag);
    if (Missing(value) || !transformed) return value;
    for (std::size_t k = 0; k < pool.ar_lag_list.size(); ++k) {
        const double before = PoolValue(series, t - lag - pool.ar_lag_list[k]);
        // One missing AR lag loses the whole value, even when its coefficient is zero; a partly
        // transformed value would not fit the equation.
        if (Missing(before)) return NA;
        value -= ArCoefficient(pool, section, k) * before;
    }
    return value;
}

// The remainder of a negative period is negative in C++, so f is added and the remainder taken
// again. With f = 4, period -1 gives season 4, period 0 season 1 and period 5 season 2.
std::int32_t Season(std::int32_t t, std::int32_t f) {
    return ((t % f) + f) % f + 1;
}

// One row of the cross-section at period t: the structural columns, then the dependent
// value. False when a value is missing.
bool BuildRow(const pool_type& pool, const pool_section& section, std::int32_t t, bool transformed,
              double scale, std::vector<double>& row) {
    // The row is as wide as the whole pool. Columns that belong to other cross-sections' blocks
    // stay zero, which is how separate, grouped and common coefficients share one least squares
    // problem. After a false return the row is only partly filled and must be thrown away.
    row.assign(static_cast<std::size_t>(pool.s) + 1, 0.0);
    for (std::size_t j = 0; j < pool.items.size(); ++j) {
        const std::int32_t start = section.index[j];
        // A negative start means that the item has no coefficients in this cross-section's
        // equation.
        if (start < 0) continue;
        const std::vector<std::int32_t>& lags = pool.items[j].lags;
        for (std::size_t l = 0; l < lags.size(); ++l) {
            const double x = Lagged(pool, section, section.series[j], t, lags[l], transformed);
            if (Missing(x)) return false;
            // The lags of an item take neighbouring columns in the order of its lag list,
            // beginning at start.
            row[static_cast<std::size_t>(start) + l] = x;
        }
    }
    const std::int32_t f = pool.periods_per_year;
    const std::int32_t seasonal = section.index[static_cast<std::size_t>(SeasonalItem(pool) - 1)];
    // Season 1 has no column, so f seasons take f - 1 columns and do not add up to the constant's
    // column.
    if (seasonal >= 0)
        for (std::int32_t s = 2; s <= f; ++s) {
            double x = Season(t, f) == s ? 1.0 : 0.0;
            // The dummies are transformed like any other series. With quarters, one AR lag and rho
            // 0.5, a row of season 3 holds 1 in the season 3 column and -0.5 in the season 2
            // column.
            if (transformed)
                for (std::size_t k = 0; k < pool.ar_lag_list.size(); ++k)
                    if (Season(t - pool.ar_lag_list[k], f) == s)
                        x -= ArCoefficient(pool, section, k);
            row[static_cast<std::size_t>(seasonal + s - 2)] = x;
        }
    const std::int32_t constant = section.index[static_cast<std::size_t>(ConstantItem(pool) - 1)];
    if (constant >= 0) {
        // The constant's column becomes 1 less the sum of the AR coefficients, for example 1 - 0.5
        // = 0.5. Its coefficient is then still the constant of the untransformed equation, which
        // PoolResiduals relies on.
        double x = 1.0;
        if (transformed)
            for (std::size_t k = 0; k < pool.ar_lag_list.size(); ++k)
                x -= ArCoefficient(pool, section, k);
        row[static_cast<std::size_t>(constant)] = x;
    }
    // Series 0 is the dependent variable. Its lags, if it is also a regressor, were placed by the
    // loop over the items; here it enters at lag 0 as the last element of the row.
    const double y = Lagged(pool, section, section.series[0], t, 0, transformed);
    if (Missing(y)) return false;
    row[static_cast<std::size_t>(pool.s)] = y;
    // Prais-Winsten's first row: the whole row, dummies included, so that it stays the
    // transformed form of the same equation.
    if (scale != 1.0)
        for (double& x : row)
            x *= scale;
    return true;
}

void ReportSkippedRows(const pool_section& section, std::int32_t skipped, notice_sink& notices) {
    if (skipped == 0) return;
    notices.Message("SOMEMISS");
    notices.Text(section.name_text);
    notices.Message("SOMEMISS");
    notices.Integer(skipped, 4);
    notices.EndLine();
}

// The rows of one cross-section appended to rows: mode 0 plain, 1 transformed; the count of
// periods whose row could not be built.
std::int32_t AddPoolRows(const pool_type& pool, const pool_section& section, int mode,
                         std::vector<double>& rows) {
    // Prais-Winsten matters only for the transformed rows; the plain pass ignores it.
    const bool pw = mode == 1 && pool.pw;
    // The periods from section.first on have their AR lags inside the sample. The plain pass needs
    // no AR lags and so starts largest_ar periods earlier, as does Prais-Winsten to keep its first
    // observation. With one lag and first at 1936, both start at 1935.
    const std::int32_t from = mode == 0 || pw ? section.first - pool.largest_ar : section.first;
    std::vector<double> row;
    std::int32_t skipped = 0;
    for (std::int32_t t = from; t <= section.last; ++t) {
        // The first Prais-Winsten row has no earlier period to subtract, so it is built
        // untransformed and only scaled.
        const bool transformed = mode == 1 && !(pw && t == from);
        double scale = 1.0;
        if (pw && t == from) {
            const double r = ArCoefficient(pool, section, 0);
            // For rho 0.6 the scale is the root of 1 - 0.36, or 0.8. When rho is 1 or more in size
            // there is no such root; the scale becomes NA and the row is counted as skipped.
            scale = 1.0 - r * r > 0.0 ? std::sqrt(1.0 - r * r) : NA;
        }
        if (Missing(scale) || !BuildRow(pool, section, t, transformed, scale, row)) {
            ++skipped;
            continue;
        }
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return skipped;
}

// The constraints of every polynomial lag, once for each distinct block of its item.
std::vector<lag_constraint_type> PoolConstraints(const pool_type& pool) {
    std::vector<lag_constraint_type> constraints;
    for (std::size_t j = 0; j < pool.items.size(); ++j) {
        const pdl_settings_type& pdl = pool.items[j].term.pdl;
        if (pdl.flag == 0) continue;
        const std::vector<std::int32_t> lags = ItemLags(pool, j);
        const auto from = std::find(lags.begin(), lags.end(), pdl.from);
        // A polynomial whose first lag is not among the lags of the item has no place to start
        // from and gives no constraint.
        if (from == lags.end()) continue;
        std::vector<std::int32_t> starts;
        for (const pool_section& section : pool.sections) {
            const std::int32_t start = section.index[j];
            // Cross-sections that share coefficients have the same start. Their block is
            // constrained once, since a repeated constraint would also be counted again in the
            // degrees of freedom.
            if (start < 0 || std::find(starts.begin(), starts.end(), start) != starts.end())
                continue;
            starts.push_back(start);
            lag_constraint_type c;
            c.active = 1;
            c.degree = pdl.degree;
            c.first_lag = pdl.from;
            c.last_lag = pdl.to;
            // Places count from one. A block starting at index 4 with lags 0 to 3 and a polynomial
            // from lag 1 gives 4 + 1 + 1 = 6.
            c.first_place = start + static_cast<std::int32_t>(from - lags.begin()) + 1;
            c.near_end = pdl.near_end;
            c.far_end = pdl.far_end;
            c.weight = pdl.weight;
            c.sum = pdl.sum;
            c.sum_weight = pdl.weight_again;
            constraints.push_back(c);
        }
    }
    return constraints;
}

// The order given here includes the last column, the dependent value or residual, and must match
// the order with which the triangle was cleared. The count of rows added is not needed.
void AddConstraintRows(const pool_type& pool, std::int32_t order, double* triangle) {
    for (const lag_constraint_type& c : PoolConstraints(pool)) {
        std::int32_t count = 0;
        LagConstraintRows(order, c, triangle, false, count);
    }
}

// The structural coefficients by least squares over the rows of every cross-section, after
// the constraint rows; each cross-section is told how many of its periods were left out.
void AllRows(pool_type& pool, int mode, notice_sink& notices) {
    const std::size_t width = static_cast<std::size_t>(pool.s) + 1;
    std::vector<double> rows;
    std::vector<std::size_t> ends;
    std::vector<std::int32_t> skipped;
    // The rows of the cross-sections lie one after another. Each entry of ends is the row number
    // just past its cross-section, so sections with 20 and 19 rows give 20 and 39; this is how
    // refused rows are traced back to their cross-section below.
    for (const pool_section& section : pool.sections) {
        skipped.push_back(AddPoolRows(pool, section, mode, rows));
        ends.push_back(rows.size() / width);
    }
    const std::vector<lag_constraint_type> constraints = PoolConstraints(pool);
    least_squares_problem problem;
    problem.k = pool.s;
    problem.rows = rows;
    problem.row_count = static_cast<std::int32_t>(rows.size() / width);
    problem.constraints = constraints;
    // Rows the solver refuses come back in left_out and are added to the skipped periods of their
    // cross-section.
    problem.missing = missing_row_rule::FoldRefuses;
    least_squares_solution fit = SolveLeastSquares(problem);
    // Kept in the pool because PoolStatistics starts from this triangle when there are no AR
    // terms.
    pool.triangle = std::move(fit.triangle);
    pool.reached.assign(static_cast<std::size_t>(pool.s), false);
    pool.rows_used = fit.rows;
    pool.rows_skipped = 0;
    // One walk over rows and refused rows together: r runs through all cross-sections without
    // being reset, and refused moves on when its row is met. This needs left_out in ascending
    // order.
    std::size_t r = 0, refused = 0;
    for (std::size_t j = 0; j < pool.sections.size(); ++j) {
        for (; r < ends[j]; ++r) {
            if (refused < fit.left_out.size() &&
                static_cast<std::size_t>(fit.left_out[refused]) == r) {
                ++refused;
                ++skipped[j];
                continue;
            }
            // A column counts as reached when at least one accepted row has a value other than
            // zero in it. Refused rows were passed over above and do not count.
            for (std::int32_t i = 0; i < pool.s; ++i)
                if (rows[r * width + static_cast<std::size_t>(i)] != 0.0)
                    pool.reached[static_cast<std::size_t>(i)] = true;
        }
        pool.rows_skipped += skipped[j];
        ReportSkippedRows(pool.sections[j], skipped[j], notices);
    }
    // Not one cross-section has a complete row: there is nothing to estimate from.
    if (pool.rows_used == 0) {
        // The coefficients are left as they were; the callers see the error through Ok().
        notices.Error("NODATA");
        return;
    }
    // A column no row reached (a block whose cross-sections have no complete row) has no
    // coefficient.
    for (std::int32_t i = 0; i < pool.s; ++i)
        pool.coefficients[static_cast<std::size_t>(i)] =
            pool.reached[static_cast<std::size_t>(i)]
                ? fit.coefficients[static_cast<std::size_t>(i)]
                : NA;
}

// The AR groups: the distinct AR blocks in order of first appearance.
void FindArGroups(pool_type& pool) {
    // Groups are numbered from one. AR blocks starting at 7, 8 and 7 put the three cross-sections
    // in groups 1, 2 and 1. Every cross-section is expected to have an AR block here, because
    // IteratePooledAr writes coefficients from its start.
    std::vector<std::int32_t> blocks;
    for (pool_section& section : pool.sections) {
        const std::int32_t start = section.index[static_cast<std::size_t>(ArItem(pool) - 1)];
        auto found = std::find(blocks.begin(), blocks.end(), start);
        if (found == blocks.end()) {
            blocks.push_back(start);
            section.ar_group = static_cast<std::int32_t>(blocks.size());
        } else {
            section.ar_group = static_cast<std::int32_t>(found - blocks.begin()) + 1;
        }
    }
    pool.groups = static_cast<std::int32_t>(blocks.size());
}

void IteratePooledAr(pool_type& pool, double delrho, const nonlinear_settings& nl,
                     notice_sink& notices) {
    // Each pass regresses the structural residuals of every group on their own lags, puts the
    // resulting AR coefficients in the pool, and estimates the structural coefficients again on
    // rows transformed with them. It ends on convergence, a break, the pass limit or an error from
    // AllRows.
    const auto q = static_cast<std::int32_t>(pool.ar_lag_list.size());
    std::vector<std::vector<double>> old_values(static_cast<std::size_t>(pool.groups),
                                                std::vector<double>(static_cast<std::size_t>(q)));
    std::vector<double> ar_triangle(static_cast<std::size_t>(Triangle(q + 1)));
    std::vector<double> row(static_cast<std::size_t>(q) + 1);
    for (std::int32_t pass = 1;; ++pass) {
        if (nl.TRACE) {
            notices.Message("MITER");
            notices.Integer(pass, 3);
            notices.EndLine();
        }
        // At most 98 passes are carried out. Reaching the limit gives a message and not an error,
        // so the coefficients of the last pass go on to the statistics.
        if (pass >= 99) {
            notices.Message("ELIMIT");
            return;
        }
        std::vector<std::vector<double>> new_values = old_values;
        for (std::int32_t g = 1; g <= pool.groups; ++g) {
            bool first_section = true;
            for (pool_section& section : pool.sections) {
                if (section.ar_group != g) continue;
                if (first_section) {
                    // The starting values are read from the pool before this pass replaces them.
                    // In the first pass they are the zeros set by EstimatePool.
                    for (std::int32_t k = 0; k < q; ++k)
                        old_values[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(k)] =
                            ArCoefficient(pool, section, static_cast<std::size_t>(k));
                    // Cleared once for each group, at its first cross-section, so that the rows of
                    // all its cross-sections gather in one triangle.
                    GivensClear(q + 1, ar_triangle.data());
                    first_section = false;
                }
                // Brings section.structural up to date with the structural coefficients of the
                // previous pass, or of plain least squares in the first; the regression below
                // reads its rows from there.
                PoolResiduals(pool, section);
                // The longest lag of period section.first is the first period PoolResiduals fills,
                // so no row reaches back before the residuals begin.
                for (std::int32_t t = section.first; t <= section.last; ++t) {
                    bool present = true;
                    for (std::int32_t k = 0; k < q && present; ++k) {
                        row[static_cast<std::size_t>(k)] = PoolValue(
                            section.structural, t - pool.ar_lag_list[static_cast<std::size_t>(k)]);
                        present = !Missing(row[static_cast<std::size_t>(k)]);
                    }
                    row[static_cast<std::size_t>(q)] = PoolValue(section.structural, t);
                    if (present && !Missing(row[static_cast<std::size_t>(q)]))
                        GivensInclude(q + 1, row.data(), ar_triangle.data(), 1.0);
                }
            }
            std::int32_t empty = 0;
            std::vector<double>& rho = new_values[static_cast<std::size_t>(g - 1)];
            // The q lag columns explain the last column, the current residual. Residuals 1, 0.5
            // and 0.25 with one lag give (0.5 * 1 + 0.25 * 0.5) / (1 + 0.25) = 0.5.
            GivensSolve(q, empty, ar_triangle.data(), rho.data());
            if (nl.TRACE) {
                notices.Message("POOLITAR");
                notices.Integer(g, 0);
                notices.EndLine();
                ListValues(rho, rho.size(), notices);
            }
        }
        // Cross-sections of one group share their block, so the same values may be written to it
        // several times.
        for (pool_section& section : pool.sections) {
            const std::int32_t start = section.index[static_cast<std::size_t>(ArItem(pool) - 1)];
            for (std::int32_t k = 0; k < q; ++k)
                pool.coefficients[static_cast<std::size_t>(start + k)] =
                    new_values[static_cast<std::size_t>(section.ar_group - 1)]
                              [static_cast<std::size_t>(k)];
        }
        // Must follow the writing of the new AR coefficients, because the transformed rows read
        // them from the pool.
        AllRows(pool, 1, notices);
        if (!Ok()) return;
        if (nl.TRACE) {
            notices.Message("POOLITRC");
            notices.EndLine();
            ListValues(pool.coefficients, static_cast<std::size_t>(pool.p), notices);
        }
        // Tested only after AllRows, so that the AR and structural coefficients left in the pool
        // come from the same pass. Clearing the flag lets the command go on to its statistics with
        // them.
        if (BreakFlag.load() != 0) {
            notices.Message("COINTERR");
            BreakFlag.store(0);
            return;
        }
        // Only the AR coefficients decide, by their absolute change. With delrho 0.005 a move from
        // 0.500 to 0.504 is accepted and one to 0.506 asks for another pass. The loops run to the
        // end even after a failure so that the trace can list every coefficient still moving.
        bool converged = true;
        for (std::int32_t g = 1; g <= pool.groups; ++g)
            for (std::int32_t k = 0; k < q; ++k) {
                const double before =
                    old_values[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(k)];
                const double after =
                    new_values[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(k)];
                if (std::fabs(before - after) < delrho) continue;
                converged = false;
                if (!nl.TRACE) continue;
                notices.Message("POOLCCHG");
                notices.Integer(pool.ar_lag_list[static_cast<std::size_t>(k)], 0);
                notices.Message("POOLCCHG");
                notices.Integer(g, 0);
                notices.EndLine();
                ListValues({before, after}, 2, notices);
            }
        // The structural coefficients already belong to the accepted AR values, so no further
        // estimation is needed.
        if (converged) return;
        old_values = std::move(new_values);
    }
}

void StartPooledAr(pool_type& pool, double delrho, const nonlinear_settings& nl,
                   notice_sink& notices) {
    notices.Message("PCOSTART");
    if (nl.TRANSTAT) {
        notices.Message("NOTSTAT");
    }
    if (nl.TRACE)
        for (std::size_t i = 0; i < pool.sections.size(); ++i) {
            notices.Message("PCOGROUP");
            notices.Text(pool.sections[i].name_text);
            notices.Message("PCOGROUP");
            notices.Integer(pool.sections[i].ar_group, 0);
            notices.EndLine();
        }
    IteratePooledAr(pool, delrho, nl, notices);
    // The closing message also follows a break or the pass limit; only an error suppresses it.
    if (Ok()) notices.Message("PCOEND");
}

// One accumulation over a section: its residuals and dependent values.
// The degrees of freedom the statistics leave are in outcome.df.
void AccumulateSection(pool_type& pool, pool_section& section, bool first, bool last,
                       fit_accumulator_type& sums, std::int32_t k, double* triangle,
                       fit_statistics_outcome& outcome, FitMethod method,
                       const std::vector<lag_constraint_type>* constraints) {
    // FitStatistics works on an equation record, so the section is dressed as one for this call.
    // The running totals live in sums, which the caller keeps between calls: PoolStatistics marks
    // its first and last section, while SectionStatistics makes a single call that is both.
    auto record = NewEquationRecord(true);
    record->k = k;
    record->dependent = section.series[0];
    record->residuals = section.residuals;
    record->residual_offset = section.residuals != nullptr ? section.residuals->offset : 0;
    record->first_period = section.first;
    record->last_period = section.last;
    // The degrees of freedom count the constraint rows of the polynomial lags.
    if (constraints != nullptr) record->lag_constraints = *constraints;
    // The t-values are the pool's own: an empty system keeps FitStatistics from forming any.
    system_estimate_type system;
    std::vector<double> ignored(1, NA);
    FitStatistics(*record,
                  {.first_call = first,
                   .last_call = last,
                   .member_count = pool.n,
                   .system = &system,
                   .triangle = triangle,
                   .constant = pool.constant,
                   .t_statistics = ignored.data(),
                   .method = method},
                  sums, outcome);
}

}  // namespace

// Period t is element t + offset - 1, so period 5 of a series with offset -2 is element 2. The sum
// is taken in 64 bits so that it cannot overflow. A null series or a period outside it gives NA,
// which lets the row builders ask for lags before the data begin.
double PoolValue(const series_type* series, std::int32_t t) {
    if (series == nullptr) return NA;
    const std::int64_t index = std::int64_t{t} + series->offset - 1;
    if (index < 0 || index >= series->value_count) return NA;
    return series->values()[index];
}

std::vector<std::int32_t> ItemLags(const pool_type& pool, std::size_t item) {
    std::vector<std::int32_t> lags;
    const equation_term_type& term = pool.items[item].term;
    // Item 0 is the dependent variable, whose lag 0 is the left-hand side, so its lags as a
    // regressor start at 1. The list is ascending; PoolConstraints counts positions in it to find
    // a polynomial's first column.
    for (std::int32_t j = item == 0 ? 1 : 0; j <= OptionLagTop; ++j)
        if (LagIsSet(term.lags, j)) lags.push_back(j);
    return lags;
}

FitMethod PoolFitCode(const pool_type& pool, bool section) {
    if (pool.largest_ar == 0)
        return section ? FitMethod::PooledCrossSection : FitMethod::PooledLeastSquares;
    if (pool.pw)
        return section ? FitMethod::PooledCrossSectionPraisWinsten : FitMethod::PooledPraisWinsten;
    return section ? FitMethod::PooledCrossSectionAutoregressive : FitMethod::PooledAutoregressive;
}

// Fills both residual series from the current coefficients: first the structural residual y - xb
// from untransformed rows, then the final residual, which subtracts the AR part of the structural
// ones. Both series must have room from largest_ar periods before section.first to section.last,
// as the writes are not checked against their length.
void PoolResiduals(pool_type& pool, pool_section& section) {
    const std::int32_t from = section.first - pool.largest_ar;
    std::vector<double> row;
    for (std::int32_t t = from; t <= section.last; ++t) {
        double u = NA;
        if (BuildRow(pool, section, t, false, 1.0, row)) {
            u = row[static_cast<std::size_t>(pool.s)];
            for (std::int32_t i = 0; i < pool.s && !Missing(u); ++i) {
                const double b = pool.coefficients[static_cast<std::size_t>(i)];
                // Zero columns are passed over before the coefficient is tested. An NA coefficient
                // of a block this row does not use therefore does no harm; one that it does use
                // makes the residual NA.
                if (row[static_cast<std::size_t>(i)] == 0.0) continue;
                u = Missing(b) ? NA : u - b * row[static_cast<std::size_t>(i)];
            }
        }
        section.structural->values()[t + section.structural->offset - 1] = u;
    }
    for (std::int32_t t = from; t <= section.last; ++t) {
        // The periods before section.first only supply lags and get no final residual, with
        // Prais-Winsten as well. Without AR terms there are no such periods and the final residual
        // equals the structural one.
        double e = t < section.first ? NA : PoolValue(section.structural, t);
        for (std::size_t k = 0; k < pool.ar_lag_list.size() && !Missing(e); ++k) {
            const double before = PoolValue(section.structural, t - pool.ar_lag_list[k]);
            e = Missing(before) ? NA : e - ArCoefficient(pool, section, k) * before;
        }
        section.residuals->values()[t + section.residuals->offset - 1] = e;
    }
}

// Runs plain least squares, then the AR iteration if there are AR terms, then the residuals and
// the statistics, which need both. Each early return leaves the result as it was constructed,
// without the statistics.
pool_fit_result EstimatePool(pool_type& pool, bool trace, const nonlinear_settings& nonlinear,
                             notice_sink& notices) {
    pool_fit_result fit;
    if (!Ok()) return fit;
    // The zeros matter for the AR coefficients: AllRows sets only the first s, so these are the
    // values with which the iteration starts.
    pool.coefficients.assign(static_cast<std::size_t>(pool.p), 0.0);
    pool.t_values.assign(static_cast<std::size_t>(pool.p), NA);
    if (pool.s == 0) {
        notices.Error("POOLRHS");
        return fit;
    }
    pool.triangle.assign(static_cast<std::size_t>(Triangle(pool.s + 1)), 0.0);
    // With AR terms this plain fit supplies the structural coefficients for the first residuals;
    // without them it is the final estimate.
    AllRows(pool, 0, notices);
    if (!Ok()) return fit;
    if (pool.largest_ar > 0) {
        FindArGroups(pool);
        if (nonlinear.TRACE) {
            notices.Message("POOLLINC");
            notices.EndLine();
            ListValues(pool.coefficients, static_cast<std::size_t>(pool.p), notices);
        }
        StartPooledAr(pool, pool.delrho, nonlinear, notices);
        if (!Ok()) return fit;
    }
    // The residuals left by the iteration were formed before the last pass changed the
    // coefficients, so they are computed again from the final ones.
    for (pool_section& section : pool.sections)
        PoolResiduals(pool, section);
    if (trace) {
        notices.Message("POOLCOEF");
        notices.EndLine();
        ListValues(pool.coefficients, static_cast<std::size_t>(pool.p), notices);
    }
    fit = PoolStatistics(pool, nonlinear, notices);
    fit.ok = Ok();
    return fit;
}

pool_fit_result PoolStatistics(pool_type& pool, const nonlinear_settings& nonlinear,
                               notice_sink& notices) {
    std::vector<double> triangle;
    std::int32_t order = pool.s;
    if (pool.largest_ar == 0) {
        // Works on a copy, since the statistics are formed in place and pool.triangle keeps the
        // result of the least squares.
        triangle = pool.triangle;
    } else {
        // The rows of the linearized problem at the solution: the transformed structural
        // columns, the lagged structural residuals in the AR columns, the final residual.
        order = pool.p;
        triangle.assign(static_cast<std::size_t>(Triangle(order + 1)), 0.0);
        GivensClear(order + 1, triangle.data());
        AddConstraintRows(pool, order + 1, triangle.data());
        std::vector<double> row, wide(static_cast<std::size_t>(order) + 1);
        const bool show = nonlinear.SHOWJAC;
        for (pool_section& section : pool.sections) {
            const std::int32_t ar = section.index[static_cast<std::size_t>(ArItem(pool) - 1)];
            for (std::int32_t t = section.first; t <= section.last; ++t) {
                if (!BuildRow(pool, section, t, true, 1.0, row)) continue;
                std::fill(wide.begin(), wide.end(), 0.0);
                // Only the s structural columns are taken over. The transformed dependent value in
                // the last element of row is left behind, and the final residual takes the last
                // place of wide.
                std::copy(row.begin(), row.begin() + pool.s, wide.begin());
                bool present = true;
                for (std::size_t k = 0; k < pool.ar_lag_list.size() && present; ++k) {
                    const double u = PoolValue(section.structural, t - pool.ar_lag_list[k]);
                    present = !Missing(u);
                    // The final residual falls by u(t - lag) for each unit of that lag's AR
                    // coefficient, so the lagged structural residual is the regressor of its
                    // column.
                    wide[static_cast<std::size_t>(ar) + k] = u;
                }
                const double e = PoolValue(section.residuals, t);
                if (!present || Missing(e)) continue;
                wide[static_cast<std::size_t>(order)] = e;
                if (show) {
                    notices.Message("PERWT");
                    notices.Period(t, true);
                    notices.EndLine();
                    for (std::size_t i = 0; i < wide.size(); ++i) {
                        // Five values are shown on a line.
                        if (i % 5 == 0) {
                            if (i > 0) notices.EndLine();
                            notices.Message("INDENT");
                        }
                        std::string text;
                        bool ok = false;
                        FormatRealExponent(12, text, ok, wide[i]);
                        notices.Text(" " + (ok ? text : std::string(12, '*')));
                    }
                    notices.EndLine();
                }
                GivensInclude(order + 1, wide.data(), triangle.data(), 1.0);
            }
        }
    }
    fit_accumulator_type sums;
    const FitMethod method = PoolFitCode(pool, false);
    const std::vector<lag_constraint_type> constraints = PoolConstraints(pool);
    fit_statistics_outcome outcome;
    outcome.summary = pool.summary;
    for (std::size_t i = 0; i < pool.sections.size(); ++i)
        AccumulateSection(pool, pool.sections[i], i == 0, i + 1 == pool.sections.size(), sums,
                          order, triangle.data(), outcome, method, &constraints);
    pool.summary = outcome.summary;
    pool.missing = 0;
    // After the last accumulation the diagonal of triangle is read as the variances of the
    // coefficients. A coefficient of -0.2 with variance 0.01 gives 2: the sign is dropped. The
    // value is NA when no degrees of freedom remain, the variance is not positive or the
    // coefficient itself is missing.
    for (std::int32_t i = 1; i <= order; ++i) {
        const double v = triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)];
        const double b = pool.coefficients[static_cast<std::size_t>(i - 1)];
        pool.t_values[static_cast<std::size_t>(i - 1)] =
            pool.summary.observations - order > 0 && v > 0.0 && !Missing(b)
                ? std::fabs(b / std::sqrt(v))
                : NA;
    }
    pool_fit_result fit;
    fit.method = FitCode(outcome.method);
    fit.df = outcome.df;
    return fit;
}

fit_summary_type SectionStatistics(pool_type& pool, pool_section& section, FitMethod method) {
    // Counts the coefficients in this cross-section's own equation, not those of the pool. An item
    // with lags 0 to 2, a constant and one AR term make 3 + 1 + 1 = 5; quarterly seasonals would
    // add 3.
    std::int32_t k = 0;
    for (std::size_t j = 0; j < PoolCoefficientItems; ++j)
        if (section.index[j] >= 0) {
            // The regressor items come first in section.index; the seasonal, constant and AR items
            // are known by their numbers, which count from one.
            if (j < pool.items.size())
                k += static_cast<std::int32_t>(ItemLags(pool, j).size());
            else if (static_cast<std::int32_t>(j) + 1 == SeasonalItem(pool))
                k += pool.periods_per_year - 1;
            else if (static_cast<std::int32_t>(j) + 1 == ConstantItem(pool))
                k += 1;
            else if (static_cast<std::int32_t>(j) + 1 == ArItem(pool))
                k += static_cast<std::int32_t>(pool.ar_lag_list.size());
        }
    // Only the summary is wanted: the covariance is formed in a scratch triangle.
    std::vector<double> scratch(static_cast<std::size_t>(Triangle(k + 1)), 0.0);
    fit_accumulator_type sums;
    fit_statistics_outcome outcome;
    AccumulateSection(pool, section, true, true, sums, k, scratch.data(), outcome, method, nullptr);
    return outcome.summary;
}

}  // namespace quorin
