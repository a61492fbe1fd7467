// The handlers the command table names for the estimation and equation command groups: each
// runs the current command only.
#pragma once

namespace quorin {

void RunEstimationCommand();
void RunEquationCommand();

}  // namespace quorin
