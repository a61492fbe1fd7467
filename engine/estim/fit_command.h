// FIT: the equation of the workspace estimated over the period in force, its coefficients,
// statistics and result objects stored, and its display shown. The estimators are
// fit_least_squares.h's and fit_estimator.h's; the data fit_data.h's.
#pragma once

namespace quorin {

// automatic: run after another command of the group (no options or items are read; the
// stored FIT settings apply).
void FitCommand(bool automatic);

}  // namespace quorin
