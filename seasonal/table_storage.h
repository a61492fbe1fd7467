// Table storage of both programs: the table options checked into a request list, the
// printed tables written to the table file as engine command text or in the data file's
// layout, and the report of what was stored.
#pragma once

#include <string>
#include <vector>

#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// Checks the table options, builds the request list, chooses the layout and names the
// table file. Any error in the options switches storage off (NUMTBL 0) without rejecting
// the series.
void SetUpTableStorage(X11Run& run, const std::string& dataFormat, bool dataFormatIsOwn);

// Offers one finished table: values by position, first and last the observations, the
// table's letter rank and number (rank 3 with number 0: D10 with its year ahead).
void StoreTable(X11Run& run, const std::vector<double>& values, int first, int last, int letterRank,
                int number);

// One message on a table request in the error file: kind 1 the table does not exist, 2 not
// available for printing, 3 no number entered (these three through the message log, and
// the entry becomes 0), 0 not available on this level of printout. Returns 2 when the
// series' message limit is passed, else 1.
int ReportTableRequest(X11Run& run, const std::string& identifier, int kind, int& entry);

// The storage report line of one TBL entry. Returns 2 when the message limit is passed.
int ReportStoredTable(X11Run& run, int entry);

// Gives the written tables the table file's name when the run completed; otherwise drops
// them and leaves an existing table file as it was.
void FinishTableStorage(X11Run& run, bool completed);

// The header record of a table in engine command text.
std::string EngineTextHeader(bool monthly, int firstYear, int firstPeriod, int lastYear,
                             int lastPeriod, const std::string& identifier,
                             const std::string& seriesText);

}  // namespace quorin::seasonal
