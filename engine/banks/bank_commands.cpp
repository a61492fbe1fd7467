// Group handlers of the bank commands.
// Until the commands of this group are built each answers SORRY.
#include "kernel/command_loop.h"
#include "kernel/group_handlers.h"

namespace quorin {

void RunBankCommand() {
    RunUnavailableGroup(SetBank);
}
void RunBankMaintenanceCommand() {
    RunUnavailableGroup(SetBankMaintenance);
}

}  // namespace quorin
