// SOLVE: the current compiled model simulated over the session PERIOD. The data come from the
// banks (the solution version where a series is there, else the baseline) or, for a compact
// model, from the simulation files; the solver (model/model_solver) works on them, and only a
// whole solution is stored: into the solution version of the primary bank, or into copies of
// the simulation files renamed over the old ones.
#pragma once

#include <string>

namespace quorin {

// A run of the simulation commands starts with an empty heap and no model.
void InitSimulationState();
// A pending MODEL object written and the kept compiled model let go, as a run ends.
void EndSimulationState();

void SolveCommand();

// The compiled model from its file when none is loaded; MUSTCOMP when there is no file.
bool LoadCompiledModel();

}  // namespace quorin
