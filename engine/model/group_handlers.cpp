// Group handlers of the model commands and the hooks around a run of MODEL and COMPILE and
// of the simulation commands.
#include "model/group_handlers.h"

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "model/change_command.h"
#include "model/compare_trace.h"
#include "model/equation_switch.h"
#include "model/generate_command.h"
#include "model/model_build.h"
#include "model/solve_command.h"
#include "model/update_command.h"

namespace quorin {

void RunSimulationCommand() {
    switch (CommandLoop.current_code) {
        case CmdSOLVE:
            SolveCommand();
            break;
        case CmdEXCLUDE:
            EquationSwitchCommand(false);
            break;
        case CmdINCLUDE:
            EquationSwitchCommand(true);
            break;
        case CmdCOMPARE:
            CompareCommand();
            break;
        case CmdTRACE:
            TraceCommand();
            break;
        case CmdCHANGE:
            ChangeCommand();
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
    // A MODEL object whose flags changed is written after the command that changed them.
    WritePendingModelObject();
}

void StartSimulationGroup() {
    InitSimulationState();
}

void EndSimulationGroup() {
    EndSimulationState();
}

void RunGenerateCommand() {
    if (CommandLoop.current_code == CmdGENERATE) {
        GenerateCommand();
    } else {
        UpdateCommand();
    }
}

void StartModelBuildGroup() {
    ResetHeap();
    ResetModelBuildState();
}

void EndModelBuildGroup() {
    // A pending MODEL object is written whatever became of the last command; the next
    // command, read already, keeps its own status.
    const std::uint8_t status = CommandStatus;
    CommandStatus = 1;
    WritePendingModelObject();
    CommandStatus = status;
    // The command after the run has been read already and its code memory lies above the
    // mark: dropping the mark leaves the whole of it to that command's end.
    DropCommandMark();
}

}  // namespace quorin
