// The handlers the command table names, one per command group, and the commands the
// command reader runs itself. Each runs the current command only; the command loop ends
// it and reads the next.
#pragma once

namespace quorin {

// Data commands and interchange.
void RunAnalysisCommand();
void RunSeriesConversionCommand();
void RunDocumentCommand();
void RunInterchangeCommand();
void RunWorksheetCommand();
void RunIndexCommand();
void RunMatrixCommand();
// Estimation.
void RunEstimationCommand();
void RunEquationCommand();
// Models.
void RunSimulationCommand();
void RunModelBuildCommand();
void RunGenerateCommand();
// Reports, tables and graphs.
void RunPrintCommand();
void RunPlotCommand();
void RunGraphCommand();
void RunTableCommand();
// Host link.
void RunHostLinkCommand();
void RunCommunicateCommand();
// Banks.
void RunBankCommand();
void RunBankMaintenanceCommand();

// Run by the command reader.
void RunControlCommand();
void RunDisplayGroup();
void RunSessionFileCommand();

}  // namespace quorin
