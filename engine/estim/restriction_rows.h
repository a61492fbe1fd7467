// The rows a regression triangle receives before any observation: the constraints of the
// polynomial distributed lags (differences of the lag coefficients, the ends, the sum) and
// the exact linear restrictions of an equation; and their count for the degrees of freedom.
// A row holds k coefficients and then its right-hand side.
#pragma once

#include <cstdint>

#include "estim/equation_record.h"

namespace quorin {

// The coefficients of the difference operator of order d + 1, +1 first and alternating in
// sign, laid from the 1-based place start on; places outside first..last (the lag
// coefficients) are left alone, as coefficients taken to be zero.
void DifferenceRow(std::int32_t d, std::int32_t start, std::int32_t first, std::int32_t last,
                   double* row);
// Includes the rows of one polynomial lag into the triangle of order k1 = k + 1, or in count
// mode only counts them (the triangle may then be null).
void LagConstraintRows(std::int32_t k1, const lag_constraint_type& constraint, double* triangle,
                       bool count_mode, std::int32_t& count);
// Includes every restriction of weight 0 exactly; the weighted ones are their callers'.
void ExactRestrictionRows(std::int32_t k1, std::int32_t count,
                          const restriction_row_type* restrictions, double* triangle);
// The constraint rows of every active polynomial lag (whatever their weight) and the exact
// restrictions of the record.
void CountRestrictionRows(const equation_work_record& record, std::int32_t& rows);
// A cleared triangle with the restriction rows in it, and a zero coefficient row.
void StartRestrictedTriangle(std::int32_t k1, std::int32_t restriction_count,
                             const restriction_row_type* restrictions, double* triangle,
                             double* coefficients, const lag_constraint_type* constraints,
                             std::int32_t constraint_count);
void StartEquationTriangle(std::int32_t k1, equation_work_record& record, double* triangle);

}  // namespace quorin
