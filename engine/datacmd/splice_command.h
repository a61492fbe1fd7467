// SPLICE: one long series from a chain of series that cover successive stretches of time,
// each earlier series scaled by the ratio that joins it to the part already built.
#pragma once

namespace quorin {

// At most this many series are linked to the first one of a chain.
inline constexpr int MaxSpliceLinks = 100;

void RunSpliceCommand();

}  // namespace quorin
