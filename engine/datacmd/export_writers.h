// The writers of EXPORT, one for each format and layout. Each writes the series handed to it
// at the current session frequency into the command's output.
#pragma once

#include <vector>

#include "datacmd/interchange.h"

namespace quorin {

void WritePrnColumns(export_state_type& state, const std::vector<export_series_type>& table);
void WritePrnRow(export_state_type& state, const export_series_type& series);
void WriteDifTable(export_state_type& state, const std::vector<export_series_type>& table);
void WriteDifTuple(export_state_type& state, const export_series_type& series);
// DIF one series at a time: fills the tuples of the selected series that were not written.
void PadDifTuples(export_state_type& state);
void WriteTsdSeries(export_state_type& state, const export_series_type& series);
void WriteXofSeries(export_state_type& state, const export_series_type& series, bool comments);

}  // namespace quorin
