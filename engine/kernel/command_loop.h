// The command loop: reads the next command, runs the commands that steer the input
// itself, hands the others to the group loop, which runs the handler the command table
// names for each, and recovers after a failed command. There is always exactly one
// current command.
#pragma once

#include <cstdint>

#include "kernel/command_state.h"
#include "kernel/command_table.h"

namespace quorin {

void RunCommandLoop();
void ReadCommand();
void EndCommand();
void RecoverFromError();
// Runs the current command and the commands of its group that follow it.
void RunCommandGroup(int set);
void InitSession();
void CheckSystemSource();

}  // namespace quorin
