// Group handlers of the data and interchange commands.
// Until the commands of this group are built each answers SORRY.
#include "kernel/group_handlers.h"
#include "kernel/command_loop.h"

namespace quorin {

void RunAnalysisCommand() {
    RunUnavailableGroup(SetAnalysis);
}
void RunSeriesConversionCommand() {
    RunUnavailableGroup(SetSeriesConversion);
}
void RunDocumentCommand() {
    RunUnavailableGroup(SetDocument);
}
void RunInterchangeCommand() {
    RunUnavailableGroup(SetInterchange);
}
void RunWorksheetCommand() {
    RunUnavailableGroup(SetWorksheet);
}
void RunIndexCommand() {
    RunUnavailableGroup(SetIndex);
}
void RunMatrixCommand() {
    RunUnavailableGroup(SetMatrix);
}

}  // namespace quorin
