// DUMP: the command, the walk over the objects it selects and the reading of each object for
// its command text (dump_text writes the texts). DUMP belongs to the interchange group, which
// owns its RESPECT option.
#pragma once

#include <vector>

#include "datacmd/dump_text.h"

namespace quorin {

struct target_node;

void RunDumpCommand();
// Hands every selected object to DumpObject, 100 targets at a time, while no error is pending.
void DumpTargets(dump_state_type& state);
// Writes one object by its type; a type without a writer is reported once per command
// (CANTDUMP) and not counted.
void DumpObject(dump_state_type& state, target_node& target);

void DumpSeries(dump_state_type& state, target_node& target);
void DumpMatrix(dump_state_type& state, target_node& target);
void DumpModel(dump_state_type& state, target_node& target);
void DumpList(dump_state_type& state, target_node& target);
void DumpProcedure(dump_state_type& state, target_node& target);
// The argument definitions of a stored procedure from its open record, read after its system
// flag (a system procedure is written like any other); DUMP and SEND read them alike.
std::vector<procedure_argument_type> ReadProcedureArguments();
void DumpFunction(dump_state_type& state, target_node& target);
void DumpStructure(dump_state_type& state, target_node& target);
void DumpMessage(dump_state_type& state, target_node& target);
// An equation as the commands that re-create it, or with WQUORIN as the key section of the
// front end's equation dialog.
void DumpEquation(dump_state_type& state, target_node& target);
void WriteEquationKeys(dump_state_type& state, target_node& target);

}  // namespace quorin
