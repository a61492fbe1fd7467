// Group handlers of the host-link commands.
// Until the commands of this group are built each answers SORRY.
#include "kernel/command_loop.h"
#include "kernel/group_handlers.h"

namespace quorin {

void RunHostLinkCommand() {
    RunUnavailableGroup(SetHostLink);
}
void RunCommunicateCommand() {
    RunUnavailableGroup(SetCommunicate);
}

}  // namespace quorin
