// The handlers the command table names for the report, table and graph command groups: each
// runs the current command only.
#pragma once

namespace quorin {

void RunPrintCommand();
void RunPlotCommand();
void RunGraphCommand();
void RunTableCommand();

}  // namespace quorin
