// Group handlers of the model commands.
// Until the commands of this group are built each answers SORRY.
#include "model/group_handlers.h"

#include "kernel/messages.h"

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

}  // namespace quorin
