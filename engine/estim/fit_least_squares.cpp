// Least squares for FIT: see fit_least_squares.h.
#include "estim/fit_least_squares.h"

#include <algorithm>
#include <cmath>

#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"

namespace quorin {

namespace {

bool Ok() {
    return CommandStatus == 1;
}

// Values this small are taken as 0: they are rounding left over from the data's making.
constexpr double Negligible = 1.0 / NA;

void ReportTooManyMissing(std::int32_t missing) {
    ReportCommandError("LOTSMISS");
    Output.line.error_line = true;
    OutputInteger(missing, -7);
    EndOutputLine();
}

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

// Singular at the tolerance but not at 1e-8: some regressors are nearly collinear; singular
// at 1e-8 too: the rows below the tolerance are dropped.
void CheckCollinearity(std::int32_t total, std::vector<double>& triangle, double tolerance) {
    bool singular = false;
    GivensSingularTest(total, triangle.data(), singular, tolerance);
    if (!singular) return;
    GivensSingularTest(total, triangle.data(), singular, 0.0);
    if (singular) {
        ReportMessage("MCFIX");
        GivensDropSingular(total, triangle.data(), tolerance);
    } else {
        ReportMessage("MCCHK");
    }
}

void RecursiveStep(fit_data_type& data, const std::vector<double>& triangle, double tolerance,
                   std::int32_t t, recursive_results& out) {
    const std::int32_t total = data.total;
    std::vector<double> copy = triangle;
    bool singular = false;
    std::int32_t empty = 0;
    if (t < data.last - data.retain) {
        GivensSingularTest(total, copy.data(), singular, tolerance);
        if (singular) {
            GivensSingularTest(total, copy.data(), singular, 0.0);
            ReportMessage(singular ? "MCCHKVS" : "MCCHKV");
            OutputPeriod(data.first, true);
            OutputString(" - ");
            OutputPeriod(t, false);
            EndOutputLine();
            if (singular) GivensDropSingular(total, copy.data(), tolerance);
        }
    }
    std::vector<double> b(static_cast<std::size_t>(total), 0.0);
    GivensSolve(total, empty, copy.data(), b.data());
    const std::size_t index = static_cast<std::size_t>(t - out.first);
    double value = 0.0;
    bool present = empty == 0;
    for (std::int32_t j = 0; j < total; ++j) {
        const double x = ColumnValue(data.regression[static_cast<std::size_t>(j)], t);
        const double c = b[static_cast<std::size_t>(j)];
        if (IsMissing(x) || IsMissing(c)) present = false;
        if (present) value += x * c;
        out.coefficients[static_cast<std::size_t>(j)][index] = empty == 0 ? c : NA;
    }
    out.values[index] = present ? value : NA;
}

}  // namespace

double PriorWeight(double s2, double tightness) {
    if (IsMissing(s2) || IsMissing(tightness) || tightness == 0.0) return NA;
    return s2 / (tightness * tightness);
}

void LeastSquaresFit(fit_data_type& data, equation_work_record& record,
                     const least_squares_settings& settings, recursive_results* recursive) {
    if (!Ok()) return;
    double tolerance = 1.0;
    for (std::int32_t i = 0; i < settings.accuracy; ++i)
        tolerance /= 10.0;
    const std::int32_t total = data.total;
    const std::int32_t m = total + 1;
    record.coefficients.v.fill(0.0);
    data.triangle.assign(static_cast<std::size_t>(TriangleSize(total)), 0.0);
    StartEquationTriangle(m, record, data.triangle.data());
    data.missing = 0;
    data.weighted_sums.assign(static_cast<std::size_t>(m), 0.0);
    folded_rows rows;
    rows.m = m;
    const std::int32_t expected = std::max(data.last - data.first + 1, 0) + total + 10;
    rows.values.reserve(static_cast<std::size_t>(expected) * m);
    rows.weights.reserve(static_cast<std::size_t>(expected));
    const std::int32_t end = data.last - data.retain;
    if (recursive != nullptr) {
        recursive->first = data.first + total;
        const std::size_t n =
            static_cast<std::size_t>(std::max(data.last - recursive->first + 1, 0));
        recursive->values.assign(n, NA);
        recursive->coefficients.assign(static_cast<std::size_t>(total), std::vector<double>(n, NA));
    }
    std::vector<double> row(static_cast<std::size_t>(m));
    for (std::int32_t t = data.first; t <= end; ++t) {
        const double w = data.weighted ? ColumnValue(data.weight, t) : 1.0;
        bool missing = IsMissing(w) || w < 0.0;
        const double root = missing ? 0.0 : std::sqrt(w);
        for (std::int32_t j = 0; j < m && !missing; ++j) {
            double x = ColumnValue(data.regression[static_cast<std::size_t>(j)], t);
            if (std::fabs(x) >= NA) {
                missing = true;
                break;
            }
            if (std::fabs(x) < Negligible) x = 0.0;
            row[static_cast<std::size_t>(j)] = x;
        }
        if (missing) {
            ++data.missing;
        } else {
            for (std::int32_t j = 0; j < m; ++j)
                data.weighted_sums[static_cast<std::size_t>(j)] +=
                    root * row[static_cast<std::size_t>(j)];
            GivensInclude(m, row.data(), data.triangle.data(), w);
            rows.Add(row.data(), w);
        }
        if (recursive != nullptr && settings.recursive && t - data.missing >= data.first + total &&
            t >= recursive->first && t <= data.last)
            RecursiveStep(data, data.triangle, tolerance, t, *recursive);
    }
    if (data.missing > settings.tolerate) {
        ReportTooManyMissing(data.missing);
        return;
    }
    if (settings.ridge > 0.0) {
        const double root = std::sqrt(settings.ridge);
        for (std::int32_t i = 0; i < total; ++i) {
            std::fill(row.begin(), row.end(), 0.0);
            row[static_cast<std::size_t>(i)] = root;
            GivensInclude(m, row.data(), data.triangle.data(), 1.0);
            rows.Add(row.data(), 1.0);
        }
    }
    std::int32_t df = (data.last - data.first + 1) - total - data.retain - data.missing;
    double rss = NA;
    std::int32_t effective = 0;
    GivensResidualSS(total, df, rss, data.triangle.data(), effective);
    if (effective < 1) {
        ReportMessage("BADNDF");
    }
    bool priors = false;
    for (std::int32_t i = 0; i < record.restriction_count; ++i)
        if (record.restrictions[static_cast<std::size_t>(i)].weight != 0.0) priors = true;
    if (priors) {
        const double s2 = effective >= 1 ? NaDivide(rss, effective) : NA;
        for (std::int32_t i = 0; i < record.restriction_count; ++i) {
            const restriction_row_type& prior = record.restrictions[static_cast<std::size_t>(i)];
            if (prior.weight == 0.0) continue;
            const double w = PriorWeight(s2, prior.weight);
            std::copy_n(prior.row.v.begin(), m, row.begin());
            if (IsMissing(w) || !GivensInclude(m, row.data(), data.triangle.data(), w)) {
                ++data.missing;
                continue;
            }
            rows.Add(row.data(), w);
        }
        df = (data.last - data.first + 1) - total - data.retain - data.missing;
        GivensResidualSS(total, df, rss, data.triangle.data(), effective);
        if (effective < 1) {
            ReportMessage("BADNDF");
        }
    }
    CheckCollinearity(total, data.triangle, tolerance);
    std::int32_t empty = 0;
    double* b = record.coefficients.v.data();
    GivensSolve(total, empty, data.triangle.data(), b);
    GivensRefineSolution(total, data.triangle.data(), rows.Count(), rows.values.data(),
                         rows.weights.data(), b);
    if (empty > 0 && !settings.ar_or_ma) {
        ReportMessage("CONSTRAI");
        OutputInteger(empty, 3);
        ReportMessage("CONSTRAI");
        GivensResidualSS(total, df, rss, data.triangle.data(), effective);
        if (effective < 1) {
            ReportCommandError("BADNDF");
            return;
        }
    }

    // A row dropped for collinearity carries no variance: its coefficient is held at 0.
    for (std::int32_t i = 1; i <= total; ++i) {
        double& pivot = data.triangle[static_cast<std::size_t>(PackedIndex(i, i) - 1)];
        if (pivot < 0.0) pivot = 0.0;
    }

    // Residuals, from the actual regressors (not the first-stage series).
    series_type* r = data.residuals;
    double sum = 0.0;
    for (std::int32_t t = data.last; t >= data.first; --t) {
        const double w = data.weighted ? ColumnValue(data.weight, t) : 1.0;
        double e = ColumnValue(data.coefficients[static_cast<std::size_t>(total)], t);
        bool present = !IsMissing(e) && !IsMissing(w) && w > 0.0;
        for (std::int32_t j = 0; j < total && present; ++j) {
            const double x = ColumnValue(data.coefficients[static_cast<std::size_t>(j)], t);
            if (IsMissing(x)) present = false;
            e -= x * b[j];
        }
        if (present && data.weighted) e *= std::sqrt(w);
        if (r != nullptr) {
            const std::int64_t index = std::int64_t{t} + r->offset - 1;
            if (index >= 0 && index < r->value_count) r->values()[index] = present ? e : NA;
        }
        if (present && t <= end) sum += e * e;
    }
    record.rss = sum;
}

}  // namespace quorin
