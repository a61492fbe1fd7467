// Group handlers of the report, table and graph commands.
#include "report/group_handlers.h"

#include "kernel/command_state.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "report/graph_command.h"
#include "report/plot_command.h"
#include "report/print_command.h"
#include "report/table_command.h"
#include "report/tabulate_command.h"

namespace quorin {

void RunPrintCommand() {
    if (CommandLoop.current_code == CmdPRINT) {
        RunPrintOne();
        return;
    }
    RunTabulateOne();
}
void RunPlotCommand() {
    // Any code other than SCATTER runs as a plot, so a further command in this group needs its own
    // test here.
    if (CommandLoop.current_code == CmdSCATTER)
        RunScatterOne();
    else
        RunPlotOne();
}
void RunGraphCommand() {
    RunGraphOne();
}
void RunTableCommand() {
    if (CommandLoop.current_code == CmdEXPTABLE) {
        RunExptableCommand();
        return;
    }
    RunTableOnce();
}

}  // namespace quorin
