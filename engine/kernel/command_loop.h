// The command loop: reads the next command, runs the commands that steer the input
// itself, dispatches the others to the handler of their group, and recovers after a
// failed command. There is always exactly one current command.
#pragma once

#include <cstdint>

#include "kernel/command_state.h"

namespace quorin {

void InitCommandSets();
void RunCommandLoop();
void ReadCommand();
void EndCommand();
void RecoverFromError();
void InitSession();
void CheckSystemSource();

// A group whose commands are not available yet: each is answered with SORRY.
void RunUnavailableGroup(int set);

}  // namespace quorin
