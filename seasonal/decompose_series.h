// The decomposition of a run: the B, C and D iterations on the run's prior-adjusted series,
// each table printed as it is completed at the printout levels of its program, the run's
// print state kept on the way, and the work arrays left as the later stages read them.
#pragma once

#include "seasonal/decomposition.h"
#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// The decomposition's settings taken from the run's options and codes.
DecompositionSettings SettingsOf(const X11Run& run);

// Whether the quarterly program prints table `number` of part B, C or D at printout level
// 0 (short) .. 3 (full).
bool QuarterlyTablePrinted(char part, int number, int printLevel);

// The B, C and D iterations, then the E and F tables. False when the variance shares of
// F 2.F met a singular system: the run must stop.
bool DecomposeSeries(X11Run& run);

}  // namespace quorin::seasonal
