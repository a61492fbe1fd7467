// The rows of derivatives of an equation: see jacobian_rows.h.
#include "estim/jacobian_rows.h"

#include <algorithm>
#include <string>

#include "estim/arma_residuals.h"
#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"

namespace quorin {

// Turns an equation at its current coefficients into weighted rows of derivatives and folds them
// into one packed regression triangle, the dependent value or the innovation in the last column. A
// triangle is first cleared to the wanted width and given the record's restrictions and lag
// constraints, and the rows of the periods follow. Without MA terms each row is formed directly
// from lagged regressors and lagged regression residuals. With them, whole columns of derivatives
// are first run through the recursions, because each period's derivative needs the earlier ones.
// The record carries the residuals and coefficients in and the count of missing periods out, so
// the residuals must already belong to the current coefficients.
std::vector<restriction_row_type> RestrictionsForWidth(const equation_work_record& record,
                                                       std::int32_t linear, std::int32_t k) {
    std::vector<restriction_row_type> rows;
    // The smaller of the stated count and the stored rows bounds the loop, so a count beyond the
    // vector reads nothing past its end.
    for (std::int32_t i = 0;
         i < record.restriction_count && i < static_cast<std::int32_t>(record.restrictions.size());
         ++i) {
        restriction_row_type row = record.restrictions[static_cast<std::size_t>(i)];
        // With linear = 3 and k = 5 the right-hand side moves from v[3] to v[5], and v[3] and
        // v[4], now the places of two ARMA coefficients, become 0. The move comes before the
        // zeroing, which would otherwise wipe it. Where k equals linear the row is already right.
        if (k != linear && k < MatrixLimit && linear < MatrixLimit) {
            row.row.v[static_cast<std::size_t>(k)] = row.row.v[static_cast<std::size_t>(linear)];
            for (std::int32_t j = linear; j < k; ++j)
                row.row.v[static_cast<std::size_t>(j)] = 0.0;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<restriction_row_type> StartEquationTriangle(const equation_work_record& record,
                                                        std::int32_t linear, std::int32_t k,
                                                        std::vector<double>& triangle) {
    // Whatever the triangle held is discarded and its size set anew, so a caller may pass one used
    // for another width.
    triangle.assign(static_cast<std::size_t>(TriangleSize(k)), 0.0);
    const std::vector<restriction_row_type> restrictions = RestrictionsForWidth(record, linear, k);
    parameter_vector_type zero;
    // The width is k + 1, so the last column here is the place to which the right-hand sides were
    // just moved.
    StartRestrictedTriangle(k + 1, static_cast<std::int32_t>(restrictions.size()),
                            restrictions.data(), triangle.data(), zero.v.data(),
                            record.lag_constraints.data(),
                            static_cast<std::int32_t>(record.lag_constraints.size()));
    return restrictions;
}

void FoldLinearRows(equation_work_record& record, std::vector<double>& triangle, std::int32_t from,
                    std::int32_t end) {
    const std::int32_t linear = record.n1 + record.n2;
    const std::int32_t m = linear + 1;
    std::vector<double> row(static_cast<std::size_t>(m));
    for (std::int32_t t = from; t <= end; ++t) {
        for (std::int32_t j = 0; j < linear; ++j)
            row[static_cast<std::size_t>(j)] = Regressor(record, j, t);
        row[static_cast<std::size_t>(linear)] = Dependent(record, t);
        const double w = Weight(record, t);
        // A missing weight is tested first and never reaches the fold; a row the fold refuses
        // counts the same. The count is added to, not reset, so the caller sets its starting
        // value.
        if (IsMissing(w) || !GivensInclude(m, row.data(), triangle.data(), w)) ++record.missing;
    }
}

namespace {

// The SHOWJAC listing of one row: the period (and a weight other than 1), then the values
// five to a line.
void ListRow(std::int32_t t, double w, const std::vector<double>& row, notice_sink& sink) {
    sink.Text("    Observation for ");
    sink.Period(t, true);
    if (w != 1.0) {
        sink.Text(", weight = ");
        sink.Exponent(w);
    }
    sink.EndLine();
    for (std::size_t j = 0; j < row.size(); ++j) {
        if (j % 5 == 0) sink.Text("    ");
        sink.Exponent(row[j]);
        // Seven values end a line after the fifth and after the seventh; with ten, both tests hold
        // at the last value and the line is still ended once.
        if (j % 5 == 4 || j + 1 == row.size()) sink.EndLine();
    }
}

double Na(double x) {
    return IsMissing(x) ? NA : x;
}

// The rows of an equation with MA terms: the derivatives of the innovations by the
// recursions of the MA filter, run from the first innovation over the whole range (the
// presample values held fixed), so that the rows are the exact gradient of the sum of
// squares the residuals give.
void MovingAverageRows(equation_work_record& r, std::vector<double>& triangle, bool show,
                       notice_sink& sink) {
    const std::int32_t linear = r.n1 + r.n2;
    // Columns run linear, AR, MA, then the innovation at place k; the fills below rely on these
    // offsets.
    const std::int32_t k = linear + r.p + r.q;
    const std::int32_t m = k + 1;
    StartEquationTriangle(r, linear, k, triangle);
    r.missing = 0;
    std::vector<std::int32_t> ar_lags, ma_lags;
    std::vector<double> phi, theta;
    ArmaLists(r, ar_lags, phi, ma_lags, theta);
    const backcast_layout at = BackcastLayout(r);
    const std::int32_t lo = at.first_innovation;
    const std::int32_t end = r.last_period - r.retain;
    // Leaves the triangle with its restrictions alone. The test must precede the span, since a
    // negative length cast to an unsigned size would be huge.
    if (end < lo) return;
    const std::size_t span = static_cast<std::size_t>(end - lo + 1);
    auto u = [&](std::int32_t t) {
        return t < at.backcast_start
                   ? NA
                   : Na(RecordValue(
                         r.regression_residuals,
                         r.regression_residuals != nullptr ? r.regression_residuals->offset : 0,
                         t));
    };
    // Innovations before the first one count as 0, and the filter below likewise takes their
    // derivatives as 0.
    auto e = [&](std::int32_t t) { return t < lo ? 0.0 : Na(Residual(r, t)); };
    // d[c][s - lo]: the derivative of the innovation of period s by coefficient c.
    std::vector<std::vector<double>> d(static_cast<std::size_t>(k), std::vector<double>(span));
    // Subtracts theta times the column's own earlier values from x and stores the result, so a
    // column must be filled in rising period order. A missing value is stored too and spreads to
    // the later periods whose MA lags reach it.
    auto filtered = [&](std::vector<double>& column, std::int32_t s, double x) {
        for (std::size_t i = 0; i < ma_lags.size() && !IsMissing(x); ++i) {
            const std::int32_t back = s - ma_lags[i];
            const double v = back >= lo ? column[static_cast<std::size_t>(back - lo)] : 0.0;
            x = IsMissing(v) || IsMissing(theta[i]) ? NA : x - theta[i] * v;
        }
        column[static_cast<std::size_t>(s - lo)] = x;
    };
    // Take lo = start = 1, x = 2 then 3, one AR lag with phi 0.5 and one MA lag with theta 0.4.
    // Period 1 gives -2. Period 2 gives -3 - 0.5 * (-2) = -2 after the AR part, then -2 - 0.4 *
    // (-2) = -1.2.
    for (std::int32_t j = 0; j < linear; ++j) {
        // The regression residual's derivative: -x in the sample, 0 in the backcast.
        auto du = [&](std::int32_t s) { return s >= at.start ? -Na(Regressor(r, j, s)) : 0.0; };
        for (std::int32_t s = lo; s <= end; ++s) {
            double x = du(s);
            for (std::size_t i = 0; i < ar_lags.size() && !IsMissing(x); ++i) {
                const double v = du(s - ar_lags[i]);
                x = IsMissing(v) || IsMissing(phi[i]) ? NA : x - phi[i] * v;
            }
            filtered(d[static_cast<std::size_t>(j)], s, x);
        }
    }
    for (std::int32_t i = 0; i < r.p; ++i)
        for (std::int32_t s = lo; s <= end; ++s)
            filtered(d[static_cast<std::size_t>(linear + i)], s,
                     -u(s - r.ar_lags[static_cast<std::size_t>(i)]));
    for (std::int32_t i = 0; i < r.q; ++i)
        for (std::int32_t s = lo; s <= end; ++s)
            filtered(d[static_cast<std::size_t>(linear + r.p + i)], s,
                     -e(s - r.ma_lags[static_cast<std::size_t>(i)]));
    std::vector<double> row(static_cast<std::size_t>(m));
    // The recursions started at lo, but only periods of the fit range become rows.
    for (std::int32_t t = std::max(r.first_period, lo); t <= end; ++t) {
        bool present = true;
        for (std::int32_t c = 0; c < k; ++c) {
            const double v = d[static_cast<std::size_t>(c)][static_cast<std::size_t>(t - lo)];
            // The sign is turned so that regressing the innovation on the row gives the change to
            // add to the coefficients.
            row[static_cast<std::size_t>(c)] = IsMissing(v) ? NA : -v;
            present = present && !IsMissing(v);
        }
        row[static_cast<std::size_t>(k)] = e(t);
        const double w = Weight(r, t);
        present = present && !IsMissing(row[static_cast<std::size_t>(k)]) && !IsMissing(w);
        if (present) {
            if (show) ListRow(t, w, row, sink);
            GivensInclude(m, row.data(), triangle.data(), w);
        } else {
            sink.Message("MISOBS");
            sink.Period(t, true);
            sink.EndLine();
            ++r.missing;
        }
    }
}

}  // namespace

void BuildJacobianRows(equation_work_record& r, std::vector<double>& triangle, bool omit_arma,
                       const nonlinear_settings& nl, notice_sink& sink) {
    if (!omit_arma) {
        std::vector<std::int32_t> ar_lags, ma_lags;
        std::vector<double> phi, theta;
        ArmaLists(r, ar_lags, phi, ma_lags, theta);
        // The lists from ArmaLists decide the path, and the early return means refresh has to be
        // cleared here as well.
        if (!ma_lags.empty()) {
            MovingAverageRows(r, triangle, nl.SHOWJAC, sink);
            r.refresh = 0;
            return;
        }
    }
    const std::int32_t linear = r.n1 + r.n2;
    const std::int32_t p = omit_arma ? 0 : r.p;
    const std::int32_t k = linear + p;
    const std::int32_t m = k + 1;
    StartEquationTriangle(r, linear, k, triangle);
    // Reset so that the count covers this pass alone.
    r.missing = 0;
    std::vector<double> row(static_cast<std::size_t>(m));
    auto u = [&](std::int32_t t) {
        return RecordValue(r.regression_residuals,
                           r.regression_residuals != nullptr ? r.regression_residuals->offset : 0,
                           t);
    };
    for (std::int32_t t = r.first_period; t <= r.last_period - r.retain; ++t) {
        for (std::int32_t j = 0; j < linear; ++j) {
            double d = Regressor(r, j, t);
            for (std::int32_t i = 0; i < p; ++i) {
                const double phi = r.coefficients.v[static_cast<std::size_t>(r.ar_start - 1 + i)];
                const double lagged = Regressor(r, j, t - r.ar_lags[static_cast<std::size_t>(i)]);
                // NA is itself a number, so going on with the arithmetic could turn a missing
                // place into an ordinary value; the loop stops at NA instead. Otherwise, with x =
                // 10, lagged x = 8 and phi = 0.5, the place becomes 6.
                if (IsMissing(lagged) || IsMissing(phi) || IsMissing(d)) {
                    d = NA;
                    break;
                }
                d -= phi * lagged;
            }
            row[static_cast<std::size_t>(j)] = d;
        }
        // The lagged residual is already minus the innovation's derivative by phi, so no sign is
        // turned here.
        for (std::int32_t i = 0; i < p; ++i)
            row[static_cast<std::size_t>(linear + i)] =
                u(t - r.ar_lags[static_cast<std::size_t>(i)]);
        row[static_cast<std::size_t>(k)] = Residual(r, t);
        const double w = Weight(r, t);
        // The weight and the whole row are checked before folding, so a period with several
        // missing places is reported and counted once.
        bool present = !IsMissing(w);
        for (double v : row)
            present = present && !IsMissing(v);
        if (present) {
            GivensInclude(m, row.data(), triangle.data(), w);
        } else {
            sink.Message("MISOBS");
            sink.Period(t, true);
            sink.EndLine();
            ++r.missing;
        }
    }
    r.refresh = 0;
}

}  // namespace quorin
