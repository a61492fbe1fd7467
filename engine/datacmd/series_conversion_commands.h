// COLLAPSE, INTERPOLATE and SMOOTH: the commands that make a new series from an old one by
// converting it to the session frequency or by filling its missing values. The numeric
// conversion itself is series_conversion.h's; storing goes through put_series.
#pragma once

#include <cstdint>

namespace quorin {

// How SMOOTH fills missing values, in the order its METHODS choice lists them.
enum SmoothMethod : std::int32_t {
    SmoothGEOMETRIC = 1,
    SmoothLINEAR,
    SmoothREPEAT,
    SmoothSPLINE,
    SmoothREPLACE,
    SmoothPATTERN,
    SmoothOVERLAY,
    SmoothTRUNCATE,
};

// What FillSmoothGap needs: the two present values around a gap and their periods.
struct smooth_state_type {
    std::int32_t previous_period = 0;
    double previous_value = 0.0;
    std::int32_t current_period = 0;
    double current_value = 0.0;
    std::int32_t method = SmoothLINEAR;
};

void RunCollapseCommand();
void RunInterpolateCommand();
void RunSmoothCommand();

// Fills values[t] for the periods strictly between the previous and the current present
// period (values is indexed from first): LINEAR on a straight line, GEOMETRIC at a constant
// rate, and NA when the two values are not both positive or both negative.
void FillSmoothGap(const smooth_state_type& state, double* values, std::int32_t first);

}  // namespace quorin
