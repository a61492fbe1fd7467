// The rows of derivatives of an equation: see jacobian_rows.h.
#include "estim/jacobian_rows.h"

#include <algorithm>

#include "estim/arma_residuals.h"
#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/messages.h"
#include "kernel/output.h"

namespace quorin {

std::vector<restriction_row_type> RestrictionsForWidth(const equation_work_record& record,
                                                       std::int32_t linear, std::int32_t k) {
    std::vector<restriction_row_type> rows;
    for (std::int32_t i = 0;
         i < record.restriction_count && i < static_cast<std::int32_t>(record.restrictions.size());
         ++i) {
        restriction_row_type row = record.restrictions[static_cast<std::size_t>(i)];
        if (k != linear && k < MatrixLimit && linear < MatrixLimit) {
            row.row.v[static_cast<std::size_t>(k)] = row.row.v[static_cast<std::size_t>(linear)];
            for (std::int32_t j = linear; j < k; ++j)
                row.row.v[static_cast<std::size_t>(j)] = 0.0;
        }
        rows.push_back(row);
    }
    return rows;
}

void BuildJacobianRows(equation_work_record& r, std::vector<double>& triangle, bool omit_arma) {
    const std::int32_t linear = r.n1 + r.n2;
    const std::int32_t p = omit_arma ? 0 : r.p;
    const std::int32_t k = linear + p;
    const std::int32_t m = k + 1;
    triangle.assign(static_cast<std::size_t>(TriangleSize(k)), 0.0);
    const std::vector<restriction_row_type> restrictions = RestrictionsForWidth(r, linear, k);
    parameter_vector_type zero;
    StartRestrictedTriangle(m, static_cast<std::int32_t>(restrictions.size()), restrictions.data(),
                            triangle.data(), zero.v.data(), r.lag_constraints.data(),
                            static_cast<std::int32_t>(r.lag_constraints.size()));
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
                if (IsMissing(lagged) || IsMissing(phi) || IsMissing(d)) {
                    d = NA;
                    break;
                }
                d -= phi * lagged;
            }
            row[static_cast<std::size_t>(j)] = d;
        }
        for (std::int32_t i = 0; i < p; ++i)
            row[static_cast<std::size_t>(linear + i)] =
                u(t - r.ar_lags[static_cast<std::size_t>(i)]);
        row[static_cast<std::size_t>(k)] = Residual(r, t);
        const double w = Weight(r, t);
        bool present = !IsMissing(w);
        for (double v : row)
            present = present && !IsMissing(v);
        if (present) {
            GivensInclude(m, row.data(), triangle.data(), w);
        } else {
            ReportMessage("MISOBS");
            OutputPeriod(t, true);
            EndOutputLine();
            ++r.missing;
        }
    }
    r.refresh = 0;
}

}  // namespace quorin
