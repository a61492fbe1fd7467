// Group handlers of the estimation commands.
// Until the commands of this group are built each answers SORRY.
#include "kernel/group_handlers.h"
#include "kernel/command_loop.h"

namespace quorin {

void RunEstimationCommand() {
    RunUnavailableGroup(SetEstimation);
}
void RunEquationCommand() {
    RunUnavailableGroup(SetEquation);
}

}  // namespace quorin
