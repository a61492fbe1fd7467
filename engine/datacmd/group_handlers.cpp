// Group handlers of the data and interchange commands.
// Until the commands of a group are built each answers SORRY.
#include "kernel/group_handlers.h"
#include "datacmd/series_command.h"
#include "kernel/command_loop.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"

namespace quorin {

void RunAnalysisCommand() {
    RunUnavailableGroup(SetAnalysis);
}
void RunSeriesConversionCommand() {
    do {
        // COLLAPSE, INTERPOLATE, SMOOTH and ADORN are not available yet.
        if (CommandLoop.current_code == CmdSERIES) {
            RunSeriesCommand();
        } else {
            ReportCommandError("SORRY");
        }
        EndCommand();
        ReadCommand();
    } while (InCommandSet(SetSeriesConversion, CommandLoop.current_code) && CommandLoop.stop == 0);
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
