// Engine start-up and shut-down: the fixed order in which the units come up and go down.
// Each unit's own start and stop routines live with the unit; this file only decides when
// they run. Only the host includes it.
#pragma once

#include "kernel/engine_base.h"

namespace quorin {

int EngineMain(int argc, char** argv);
void StartAllUnits();
void StopAllUnits();

}  // namespace quorin
