// EqnShow, EqnTest, Predict and Fit: SHOW, TEST and PREDICT on equations through the command
// dialog pattern, and the FIT and NONLINEAR options, which go back to a builder in the window's
// Tag or run FIT on the current equation.
#include "frontend/dialogs/equations/equation_dialogs.h"

namespace quorin::frontend::dialogs {

void RegisterQueryForms(DialogEnvironment&) {}

}  // namespace quorin::frontend::dialogs
