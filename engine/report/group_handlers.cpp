// Group handlers of the report, table and graph commands.
// Until the commands of this group are built each answers SORRY.
#include "kernel/group_handlers.h"
#include "kernel/command_loop.h"

namespace quorin {

void RunPrintCommand() {
    RunUnavailableGroup(SetPrint);
}
void RunPlotCommand() {
    RunUnavailableGroup(SetPlot);
}
void RunGraphCommand() {
    RunUnavailableGroup(SetGraph);
}
void RunTableCommand() {
    RunUnavailableGroup(SetTable);
}

}  // namespace quorin
