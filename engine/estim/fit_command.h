// FIT: the equation of the workspace estimated over the period in force, its coefficients,
// statistics and result objects stored, and its display shown. The estimators are
// fit_least_squares.h's and fit_estimator.h's; the data fit_data.h's.
#pragma once

namespace quorin {

struct equation_workspace_type;
struct equation_work_record;

// The polynomial lags of the workspace's terms as constraint settings on their coefficient
// places in the record.
void CopyLagConstraints(const equation_workspace_type& w, equation_work_record& record);

// automatic: run after another command of the group (no options or items are read; the
// stored FIT settings apply).
void FitCommand(bool automatic);

}  // namespace quorin
