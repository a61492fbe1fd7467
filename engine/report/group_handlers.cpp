// Group handlers of the report, table and graph commands.
// Until the commands of this group are built each answers SORRY.
#include "report/group_handlers.h"

#include "kernel/messages.h"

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
    ReportCommandError("SORRY");
}

}  // namespace quorin
