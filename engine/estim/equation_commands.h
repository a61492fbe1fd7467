// The commands that specify and change the equation of the workspace: EQUATION, METRIC,
// ADD, DROP, NORMALIZE and IMPOSE. Each saves the options of its class, reads its own,
// refreshes the workspace and, when it works on a stored equation, loads it first; at its
// end it leaves its AUTOFIT option as the workspace's autofit request and puts the options
// back. The group's run and the saving of the workspace are the group handler's.
#pragma once

#include <cstdint>

namespace quorin {

// After an object name the command reads: an operator character (other than "," and "=")
// right behind it means a name was typed where an expression began: MISSOBJT.
bool ObjectNameEndsCleanly();

// The token after an equation's name: true when the equation's left side is left out there
// (the line or command ends, or "=" or "," follows, or the read failed).
bool LeftSideLeftOut(std::uint8_t kind);
// True when the token can begin a left side: a number, a name, "-" or "(".
bool BeginsLeftSide(std::uint8_t kind);
// After an equation's left side: true when items of a right side may follow, that is the line
// or command goes on and no "," ends the equation there; an "=" before them is read.
bool RightSideFollows();

void EquationCommand();
void MetricCommand();
void AddCommand();
void DropCommand();
void NormalizeEquationCommand();
void ImposeCommand();

}  // namespace quorin
