// Group handlers of the report, table and graph commands.
// Until the commands of this group are built each answers SORRY.
#include "report/group_handlers.h"

#include "kernel/command_state.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "report/table_command.h"

namespace quorin {

void RunPrintCommand() {
    ReportCommandError("SORRY");
}
void RunPlotCommand() {
    ReportCommandError("SORRY");
}
void RunGraphCommand() {
    ReportCommandError("SORRY");
}
void RunTableCommand() {
    if (CommandLoop.current_code == CmdEXPTABLE) {
        RunExptableCommand();
        return;
    }
    RunTableOnce();
}

}  // namespace quorin
