// The holiday pass of a monthly run: a silent decomposition gives the irregular from which
// the Easter, Labor Day and Thanksgiving factors are estimated; they are printed as H 1 and
// then serve the printed run as prior monthly factors.
#pragma once

#include "seasonal/holidays.h"
#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// Runs the silent pass, estimates the holiday factors into WorkArrays::HolidayFactors
// (FirstObs..LastObs + 12), sets the holiday states of the run and, unless inside a sliding
// span, prints them. HolidayMode is 2 afterwards.
void HolidayPass(X11Run& run);

// H 1, H 1A and the lines on the estimation; offers H 1 to table storage.
void PrintHolidayFactors(X11Run& run, const HolidayOutcome& outcome);

}  // namespace quorin::seasonal
