// Group handlers of the host-link commands.
// Until the commands of this group are built each answers SORRY.
#include "kernel/group_handlers.h"
#include "kernel/messages.h"

namespace quorin {

void RunHostLinkCommand() {
    ReportCommandError("SORRY");
}
void RunCommunicateCommand() {
    ReportCommandError("SORRY");
}

}  // namespace quorin
