// Group handlers of the estimation commands.
// Until the commands of this group are built each answers SORRY.
#include "kernel/group_handlers.h"
#include "kernel/messages.h"

namespace quorin {

void RunEstimationCommand() {
    ReportCommandError("SORRY");
}
void RunEquationCommand() {
    ReportCommandError("SORRY");
}

}  // namespace quorin
