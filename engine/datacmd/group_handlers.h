// The handlers the command table names for the data command groups: each runs the current
// command only.
#pragma once

namespace quorin {

void RunAnalysisCommand();
void RunSeriesConversionCommand();
void RunDocumentCommand();
void RunWorksheetCommand();
void RunIndexCommand();

}  // namespace quorin
