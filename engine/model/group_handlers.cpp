// Group handlers of the model commands. Commands of a group not built yet answer SORRY.
#include "model/group_handlers.h"

#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"

namespace quorin {

void RunSimulationCommand() {
    ReportCommandError("SORRY");
}
void RunModelBuildCommand() {
    ReportCommandError("SORRY");
}
void RunGenerateCommand() {
    ReportCommandError("SORRY");
}

void StartModelBuildGroup() {
    ResetHeap();
}

void EndModelBuildGroup() {
    // The command after the run has been read already and its code memory lies above the
    // mark: dropping the mark leaves the whole of it to that command's end.
    DropCommandMark();
}

}  // namespace quorin
