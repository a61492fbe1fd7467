// Series input of a seasonal adjustment run: the data file's layout built from FMT, the
// search for the series' records in the standard layouts, the read in a user's own layout,
// and the check that a multiplicative run has only positive values.
#pragma once

#include "seasonal/formatted_io.h"
#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// The read layout for FMT "1" or "2" with INDEC decimals, built as the programs build it;
// FMT itself for any other text. Empty for an all-blank FMT.
std::string BuildReadFormat(const RunOptions& options, const ProgramTraits& program);

// Finds and reads the series into OriginalSeries from FirstObs to LastObs. A search or read
// failure logs its message (PriorKind then drops to 0); in the multiplicative mode a zero or
// negative value switches the run to additive adjustment. False when LogError passed the
// series' message limit (the run ends at once).
bool ReadSeries(X11Run& run, RecordReader& data);

// The zero-or-negative line for one position (msadj also writes the switch line with
// position 0).
void CheckPositive(X11Run& run, int position);

}  // namespace quorin::seasonal
