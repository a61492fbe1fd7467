// The handlers the command table names for the model command groups, and the hooks around a
// run of the model-building group.
#pragma once

namespace quorin {

void RunSimulationCommand();
void RunGenerateCommand();

// A run of MODEL and COMPILE starts with an empty heap and no model-building state; at its
// end a pending MODEL object is written and the compiled model kept in code memory is let go.
void StartModelBuildGroup();
void EndModelBuildGroup();
// A run of the simulation commands starts with no model; its compiled model is let go at
// its end.
void StartSimulationGroup();
void EndSimulationGroup();

}  // namespace quorin
