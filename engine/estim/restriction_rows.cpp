// The restriction rows of a regression triangle: see restriction_rows.h.
#include "estim/restriction_rows.h"

#include <algorithm>
#include <vector>

#include "estim/linear_algebra.h"

namespace quorin {

// Builds the rows that hold lag coefficients to a polynomial or impose a linear restriction, and
// folds them into a triangle through GivensInclude. DifferenceRow writes one row,
// LagConstraintRows places such rows inside the lags and over their ends, and the two Start
// functions clear the triangle before they add anything. CountRestrictionRows runs the same
// LagConstraintRows loops in count mode, so its number agrees with what is later included.
// Observations belong after the Start functions, because a later start would clear them away.
void DifferenceRow(std::int32_t d, std::int32_t start, std::int32_t first, std::int32_t last,
                   double* row) {
    double binomial = 1.0;  // C(d + 1, j)
    for (std::int32_t j = 0; j <= d + 1; ++j) {
        const std::int32_t place = start + j;
        if (place >= first && place <= last) row[place - 1] = (j % 2 == 0 ? 1.0 : -1.0) * binomial;
        // Multiplying before dividing keeps each step a whole number: for d = 2 the values run 1,
        // 3, 3, 1.
        binomial = binomial * (d + 1 - j) / (j + 1);
    }
}

void LagConstraintRows(std::int32_t k1, const lag_constraint_type& constraint, double* triangle,
                       bool count_mode, std::int32_t& count) {
    count = 0;
    const std::int32_t d = constraint.degree;
    const std::int32_t lags = constraint.last_lag - constraint.first_lag + 1;
    const std::int32_t first = constraint.first_place;
    const std::int32_t last = first + lags - 1;
    // A weight of 0 makes the rows exact, and one row per end then sets the polynomial to zero one
    // place beyond it. All d + 1 rows made exact would force the first d + 1 lag coefficients
    // themselves to zero, so the full set is used with a nonzero weight alone.
    const std::int32_t ends = constraint.weight != 0.0 ? d + 1 : 1;
    std::vector<double> row(static_cast<std::size_t>(k1 > 0 ? k1 : 1));
    auto include = [&](std::int32_t start) {
        ++count;
        if (count_mode) return;
        // DifferenceRow writes just the places it covers, so the rest, including the right-hand
        // side in the last element, has to be zeroed for each row.
        std::fill(row.begin(), row.end(), 0.0);
        DifferenceRow(d, start, first, last, row.data());
        GivensInclude(k1, row.data(), triangle, constraint.weight);
    };
    if (constraint.near_end)
        for (std::int32_t e = 1; e <= ends; ++e)
            include(first - e);
    // Differences lying wholly within the lags: 6 lags of degree 2 give 3 rows, and 3 lags give
    // none, since a quadratic passes through any three points.
    for (std::int32_t s = 0; s < lags - d - 1; ++s)
        include(first + s);
    if (constraint.far_end)
        for (std::int32_t e = 1; e <= ends; ++e)
            include(last - d - 1 + e);
    if (!IsMissing(constraint.sum)) {
        ++count;
        if (!count_mode) {
            std::fill(row.begin(), row.end(), 0.0);
            for (std::int32_t place = first; place <= last; ++place)
                row[place - 1] = 1.0;
            // The target is the right-hand side, and the row has its own weight, so the sum can be
            // exact while the differences are weighted.
            row[k1 - 1] = constraint.sum;
            GivensInclude(k1, row.data(), triangle, constraint.sum_weight);
        }
    }
}

void ExactRestrictionRows(std::int32_t k1, std::int32_t count,
                          const restriction_row_type* restrictions, double* triangle) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (restrictions[i].weight != 0.0) continue;
        // GivensInclude gets a copy, so the caller's restriction stays as it was. The stored row
        // must hold at least k1 elements.
        std::vector<double> row(restrictions[i].row.v.begin(), restrictions[i].row.v.begin() + k1);
        GivensInclude(k1, row.data(), triangle, 0.0);
    }
}

void CountRestrictionRows(const equation_work_record& record, std::int32_t& rows) {
    rows = 0;
    for (const lag_constraint_type& constraint : record.lag_constraints) {
        if (!constraint.active) continue;
        std::int32_t count = 0;
        LagConstraintRows(record.k + 1, constraint, nullptr, true, count);
        rows += count;
    }
    const std::size_t listed =
        std::min<std::size_t>(record.restriction_count, record.restrictions.size());
    for (std::size_t i = 0; i < listed; ++i)
        if (record.restrictions[i].weight == 0.0) ++rows;
}

void StartRestrictedTriangle(std::int32_t k1, std::int32_t restriction_count,
                             const restriction_row_type* restrictions, double* triangle,
                             double* coefficients, const lag_constraint_type* constraints,
                             std::int32_t constraint_count) {
    GivensClear(k1, triangle);
    FillValues(k1, coefficients, 0.0);
    for (std::int32_t i = 0; i < constraint_count; ++i) {
        if (!constraints[i].active) continue;
        std::int32_t count = 0;
        LagConstraintRows(k1, constraints[i], triangle, false, count);
    }
    ExactRestrictionRows(k1, restriction_count, restrictions, triangle);
}

void StartEquationTriangle(std::int32_t k1, equation_work_record& record, double* triangle) {
    const std::int32_t listed = std::min<std::int32_t>(
        record.restriction_count, static_cast<std::int32_t>(record.restrictions.size()));
    // The record's work_row serves as the coefficient row here, so its first k1 elements are
    // overwritten with zeros.
    StartRestrictedTriangle(k1, listed, record.restrictions.data(), triangle,
                            record.work_row.v.data(), record.lag_constraints.data(),
                            static_cast<std::int32_t>(record.lag_constraints.size()));
}

}  // namespace quorin
