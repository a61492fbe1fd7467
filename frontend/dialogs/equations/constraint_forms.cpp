// Identity, Restrict, Impose and Metric: an identity defined with EQUATION, coefficients made
// equal or summed with IMPOSE and refitted, every coefficient fixed with IMPOSE, and a metric
// of instruments defined with METRIC.
#include "frontend/dialogs/equations/equation_dialogs.h"

namespace quorin::frontend::dialogs {

void RegisterConstraintForms(DialogEnvironment&) {}

}  // namespace quorin::frontend::dialogs
