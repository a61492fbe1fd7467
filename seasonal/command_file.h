// The command file of a seasonal adjustment run: the keyword table, the value record of
// each keyword, the start values of the options and the reading of keyword and value
// record pairs. The checks of the options read are the run driver's.
#pragma once

#include "seasonal/formatted_io.h"
#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// The keyword table entries in order, each the keyword alone (without its padding).
const std::vector<std::string>& keyword_table();

// Start values set once when the program starts: the six table options and RESET "Y".
void SetStartUpOptions(RunOptions& options);
// Start values of every other option (and no prior daily weights).
void ResetOptions(RunOptions& options, const ProgramTraits& program);

// Reads keyword and value record pairs until the records run out. An unknown keyword or a
// value record that cannot be read stops the reading with one console line; the options
// read so far are kept.
void ReadCommandFile(X11Run& run, RecordReader& records);

// BEGYR and LSTYR as read: a value above 1900 is the year, any other 1900 plus the value.
int year_from_entry(long long value);

}  // namespace quorin::seasonal
