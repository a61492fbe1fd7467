// Control commands and variables of the macro language.
#include "kernel/group_handlers.h"
#include "kernel/messages.h"

namespace quorin {

void RunControlCommand() {
    ReportCommandError("SORRY");
}

}  // namespace quorin
