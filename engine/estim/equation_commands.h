// The commands that specify and change the equation of the workspace: EQUATION, METRIC,
// ADD, DROP, NORMALIZE and IMPOSE. Each saves the options of its class, reads its own,
// refreshes the workspace and, when it works on a stored equation, loads it first; at its
// end it leaves its AUTOFIT option as the workspace's autofit request and puts the options
// back. The group's run and the saving of the workspace are the group handler's.
#pragma once

namespace quorin {

// After an object name the command reads: an operator character (other than "," and "=")
// right behind it means a name was typed where an expression began: MISSOBJT.
bool ObjectNameEndsCleanly();

void EquationCommand();
void MetricCommand();
void AddCommand();
void DropCommand();
void NormalizeEquationCommand();
void ImposeCommand();

}  // namespace quorin
