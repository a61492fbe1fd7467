// DISPLAY, HELP, LIST, PAUSE, SPECIFY and VIEW.
#include "kernel/group_handlers.h"
#include "kernel/messages.h"

namespace quorin {

void RunDisplayGroup() {
    ReportCommandError("SORRY");
}

}  // namespace quorin
