// Group handlers of the model commands.
// Until the commands of this group are built each answers SORRY.
#include "kernel/group_handlers.h"
#include "kernel/command_loop.h"

namespace quorin {

void RunSimulationCommand() {
    RunUnavailableGroup(SetSimulation);
}
void RunModelBuildCommand() {
    RunUnavailableGroup(SetModelBuild);
}
void RunGenerateCommand() {
    RunUnavailableGroup(SetGenerate);
}

}  // namespace quorin
