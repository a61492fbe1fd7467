// Group handlers of the host-link commands.
// Until the commands of this group are built each answers SORRY.
#include "server/host_link.h"

#include "kernel/messages.h"

namespace quorin {

void RunHostLinkCommand() {
    ReportCommandError("SORRY");
}
void RunCommunicateCommand() {
    ReportCommandError("SORRY");
}

}  // namespace quorin
