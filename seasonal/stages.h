// The stages a seasonal adjustment run calls after its options and series are in: table
// storage, prior adjustment, sliding spans and the charts. Each stage
// grows in its own unit; until then it does what is written here and nothing more.
#pragma once

#include <vector>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// Checks the table options and sets up the table file. Nothing is stored yet.
void SetUpTableStorage(X11Run& run, const std::string& dataFormat, bool dataFormatIsOwn);
// The sliding-spans set-up of the checks: false when the series is too short for spans.
bool SetUpSlidingSpans(X11Run& run);
void SlidingSpansAnalysis(X11Run& run, const std::string& title);
// The storage report line of one requested table: 2 ends the run.
int ReportTableRequest(X11Run& run, int entry);
// Offers one printed table to storage.
void StoreTable(X11Run& run, const std::vector<double>& values, int first, int last, int part,
                int number);
// The chart that follows a printed table.
void ChartAfterTable(X11Run& run, const std::vector<double>& values, int first, int last, char part,
                     int number);

}  // namespace quorin::seasonal
