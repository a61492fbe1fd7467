// The handlers the command table names for the model command groups: each runs the current
// command only.
#pragma once

namespace quorin {

void RunSimulationCommand();
void RunModelBuildCommand();
void RunGenerateCommand();

}  // namespace quorin
